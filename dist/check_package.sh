#!/usr/bin/env bash
# Builds the .deb from the build tree with CPack and checks its file list,
# its control fields (Depends from dpkg-shlibdeps) and that the packaged
# programs still carry their version information.
# Usage: check_package.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/partiva_*.deb)

expected=$(sort <<EOF_LIST
./usr/bin/partiva
./usr/bin/partiva-cli
./usr/share/applications/$id.desktop
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/partiva-cli.1.gz
./usr/share/man/man1/partiva.1.gz
./usr/share/metainfo/$id.metainfo.xml
./usr/share/partiva/readme.txt
EOF_LIST
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
diff <(echo "$expected") <(echo "$actual") || { echo "package files differ (< expected, > packaged)" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = partiva ] || { echo "Package: $(field Package)" >&2; exit 1; }
[ "$(field Version)" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] \
  || { echo "Version: $(field Version)" >&2; exit 1; }
depends=$(field Depends)
depended_names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libelf1 libisal2; do
  grep -qxF "$library" <<<"$depended_names" || { echo "Depends lacks $library: $depends" >&2; exit 1; }
done

dpkg-deb -x "$deb" "$work/root"
for program in partiva partiva-cli; do
  readelf -p .partiva.version "$work/root/usr/bin/$program" | grep -q "StringFileInfo" \
    || { echo "$program lost its version information" >&2; exit 1; }
done
echo "package OK: $(basename "$deb"), Depends: $depends"
