#!/usr/bin/env bash
# Checks every script in scripts/: --help prints its usage to standard output
# and exits 0, an unknown argument prints it to standard error and exits 2,
# and neither installs, configures or builds anything. Then that scripts/run
# hands every argument but --help to the window, after installing and
# building only what the window and partiva-cli need.
# The scripts run from a copy of scripts/ alone, with stand-ins for the tools
# they would call, each of which leaves a mark when called.
# Usage: check_usage.sh SCRIPTS_DIR
set -euo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# A tree with the scripts and nothing to build, and the stand-ins first on PATH.
tree=$work/tree
mkdir -p "$tree" "$work/bin" "$work/marks"
cp -a "$source_dir" "$tree/scripts"
for tool in apt-get sudo cmake ninja dpkg-query dpkg-buildpackage cpack ctest clang-format Xvfb xdotool; do
  printf '#!/bin/sh\ntouch "%s/%s"\nexit 1\n' "$work/marks" "$tool" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
export PATH=$work/bin:$PATH

# nothing_done SCRIPT ARGUMENT: no tool was called and the tree is unchanged.
nothing_done() {
  local marks
  marks=$(ls "$work/marks")
  [ -z "$marks" ] || fail "$1 $2 called: $marks"
  [ "$(ls -A "$tree")" = scripts ] || fail "$1 $2 left files in the tree: $(ls -A "$tree")"
}

scripts=()
for script in "$tree"/scripts/*; do scripts+=("$(basename "$script")"); done
[ ${#scripts[@]} -ge 7 ] || fail "only ${#scripts[@]} scripts in $source_dir"
for name in "${scripts[@]}"; do
  status=0
  "$tree/scripts/$name" --help >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "scripts/$name --help: exit $status"
  grep -q "^Usage: scripts/$name" "$work/out" || fail "scripts/$name --help: no usage on stdout: $(cat "$work/out")"
  [ ! -s "$work/err" ] || fail "scripts/$name --help wrote to stderr: $(cat "$work/err")"
  nothing_done "scripts/$name" --help

  # scripts/run hands an unknown argument to the window (below).
  [ "$name" != run ] || continue
  status=0
  "$tree/scripts/$name" --bogus >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "scripts/$name --bogus: exit $status, not 2"
  grep -q "^Usage: scripts/$name" "$work/err" || fail "scripts/$name --bogus: no usage on stderr: $(cat "$work/err")"
  grep -qF -- "--bogus" "$work/err" || fail "scripts/$name --bogus: the argument is not named"
  [ ! -s "$work/out" ] || fail "scripts/$name --bogus wrote to stdout: $(cat "$work/out")"
  nothing_done "scripts/$name" --bogus
done

# scripts/run with stand-ins for setup, build and the window: what each is
# asked for, in order.
calls=$work/calls
cat >"$work/partiva" <<STUB
#!/bin/sh
echo "partiva \$*" >>"$calls"
STUB
cat >"$tree/scripts/setup" <<STUB
#!/bin/sh
echo "setup \$*" >>"$calls"
STUB
cat >"$tree/scripts/build" <<STUB
#!/bin/sh
echo "build \$*" >>"$calls"
mkdir -p build/bin
cp "$work/partiva" build/bin/partiva
STUB
chmod +x "$work/partiva"
QT_QPA_PLATFORM=offscreen "$tree/scripts/run" --bogus 'a file' -- --help >"$work/out" 2>"$work/err" ||
  fail "scripts/run --bogus: exit $?: $(cat "$work/err")"
expected="setup run
build --programs
partiva --bogus a file -- --help"
[ "$(cat "$calls")" = "$expected" ] || fail "scripts/run --bogus 'a file' -- --help: $(cat "$calls")"
echo "scripts: ${scripts[*]}: usage on --help and on an unknown argument, nothing else done"
