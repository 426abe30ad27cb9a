#!/usr/bin/env bash
# Checks what scripts/build asks CMake for, in order: a first --programs
# build configures build/ without the tests and benchmarks and builds only
# partiva and partiva-cli; a plain build then turns them on; later builds of
# either kind configure nothing again and turn nothing off; and
# --warnings-as-errors configures once more to turn it on.
# scripts/build runs from a copy of scripts/ with a stand-in for cmake that
# records its arguments and keeps a cache of the -D settings it was given.
# Usage: check_build_settings.sh SCRIPTS_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
mkdir -p "$work/tree" "$work/bin"
cp -a "$1" "$work/tree/scripts"
calls=$work/calls
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
set -euo pipefail
echo "cmake \$*" >>"$calls"
if [ "\$1" = -S ]; then
  mkdir -p build
  touch build/build.ninja build/CMakeCache.txt
  for argument in "\$@"; do
    case \$argument in
      -D*) setting=\${argument#-D}
        grep -v "^\${setting%%=*}=" build/CMakeCache.txt >build/cache.new || true
        echo "\$setting" >>build/cache.new
        mv build/cache.new build/CMakeCache.txt ;;
    esac
  done
fi
STUB
chmod +x "$work/bin/cmake"
export PATH=$work/bin:$PATH
cd "$work/tree"

# step ARGUMENTS... EXPECTED: scripts/build ARGUMENTS calls cmake as EXPECTED.
step() {
  local expected=${*: -1}
  : >"$calls"
  scripts/build "${@:1:$#-1}" >/dev/null
  sed -i 's/-- -j[0-9]*$/-- -jN/' "$calls"
  [ "$(cat "$calls")" = "$expected" ] ||
    fail "scripts/build ${*:1:$#-1}: called
$(cat "$calls")
not
$expected"
}
tests_off="-DPARTIVA_BUILD_TESTS:BOOL=OFF -DPARTIVA_BUILD_BENCH:BOOL=OFF"
tests_on="-DPARTIVA_BUILD_TESTS:BOOL=ON -DPARTIVA_BUILD_BENCH:BOOL=ON"
step --programs "cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $tests_off
cmake --build build --target partiva partiva-cli -- -jN"
step --programs "cmake --build build --target partiva partiva-cli -- -jN"
step "cmake -S . -B build $tests_on
cmake --build build -- -jN"
step "cmake --build build -- -jN"
step --programs "cmake --build build --target partiva partiva-cli -- -jN"
step --warnings-as-errors "cmake -S . -B build $tests_on -DPARTIVA_WARNINGS_AS_ERRORS:BOOL=ON
cmake --build build -- -jN"
step --warnings-as-errors "cmake --build build -- -jN"
step "cmake --build build -- -jN"
grep -qx 'PARTIVA_WARNINGS_AS_ERRORS:BOOL=ON' build/CMakeCache.txt || fail "warnings as errors turned off"
echo "scripts/build: configures once per new setting, never turns one off"
