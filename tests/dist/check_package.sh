#!/usr/bin/env bash
# Checks the two .deb packages that build_packages.sh made: their file lists,
# their control fields (partiva-cli needs no Qt; partiva depends on it), the
# copyright and changelog Debian asks for, and that the packaged programs are
# hardened and still carry their version information.
# Skipped (77) without dpkg-deb or without the packages.
# Usage: check_package.sh PACKAGE_DIR APP_ID VERSION
set -euo pipefail
dir=$1 id=$2 version=$3
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb" >&2; exit 77; }
cli_deb=$(ls "$dir"/partiva-cli_*.deb 2>/dev/null) || { echo "no packages in $dir" >&2; exit 77; }
gui_deb=$(ls "$dir"/partiva_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

# file_list DEB EXPECTED: the package holds exactly the EXPECTED files.
file_list() {
  local actual
  actual=$(dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort)
  diff <(sort <<<"$2") <(echo "$actual") || fail "$(basename "$1"): files differ (< expected, > packaged)"
}
file_list "$cli_deb" "./usr/bin/partiva-cli
./usr/share/bash-completion/completions/partiva-cli
./usr/share/doc/partiva-cli/changelog.gz
./usr/share/doc/partiva-cli/copyright
./usr/share/man/man1/partiva-cli.1.gz"
file_list "$gui_deb" "./usr/bin/partiva
./usr/share/applications/$id.desktop
./usr/share/doc/partiva/changelog.gz
./usr/share/doc/partiva/copyright
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/partiva.1.gz
./usr/share/metainfo/$id.metainfo.xml
./usr/share/mime/packages/partiva.xml
./usr/share/partiva/readme.de.txt
./usr/share/partiva/readme.txt"

# depends_on DEB NAME...: each NAME is in the package's Depends.
depends_on() {
  local deb=$1 depends names
  shift
  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
  for name in "$@"; do
    grep -qxF "$name" <<<"$names" || fail "$(basename "$deb"): Depends lacks $name: $depends"
  done
}
for deb in "$cli_deb" "$gui_deb"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): Version $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Package)" = "$(basename "$deb" | cut -d_ -f1)" ] || fail "$(basename "$deb"): Package field"
done
depends_on "$cli_deb" libc6 libstdc++6 libisal2 zlib1g
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
! grep -qiE 'qt|libx|libgl|libelf' <<<"$cli_depends" || fail "partiva-cli depends on a graphical library: $cli_depends"
depends_on "$gui_deb" partiva-cli libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libelf1
grep -qF "partiva-cli (= $version)" <<<"$(dpkg-deb -f "$gui_deb" Depends)" \
  || fail "partiva does not depend on partiva-cli of its own version"

# Open folder needs xdg-open.
grep -qw xdg-utils <<<"$(dpkg-deb -f "$gui_deb" Recommends)" || fail "partiva does not recommend xdg-utils"

for deb in "$cli_deb" "$gui_deb"; do
  dpkg-deb -x "$deb" "$work/root"
done
root=$work/root
for package in partiva-cli partiva; do
  doc=$root/usr/share/doc/$package
  [ "$(sed -n 1p "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    || fail "$package: the copyright file is not in the machine-readable format"
  grep -qx 'License: GPL-3+' "$doc/copyright" || fail "$package: the copyright file names no GPL-3+ licence"
  # gzip -n: no name and no time stamp in the header (bytes 4 to 7 are the time).
  [ "$(od -An -tx1 -j3 -N5 "$doc/changelog.gz" | tr -d ' ')" = 0000000000 ] \
    || fail "$package: changelog.gz carries a name or a time stamp"
  [[ "$(zcat "$doc/changelog.gz" | sed -n 1p)" == "partiva ($version) "* ]] \
    || fail "$package: the changelog's latest entry is not version $version"
done

# Read whole before grep -q, which stops early: pipefail would count the
# writer's broken pipe as a failure.
for program in partiva partiva-cli; do
  binary=$root/usr/bin/$program
  version_section=$(readelf -p .partiva.version "$binary")
  dynamic=$(readelf -d "$binary")
  segments=$(readelf -lW "$binary")
  symbols=$(readelf --dyn-syms -W "$binary")
  grep -q "StringFileInfo" <<<"$version_section" || fail "$program lost its version information"
  grep -q 'FLAGS_1.*NOW.*PIE' <<<"$dynamic" || fail "$program is not a PIE bound at start"
  grep -q GNU_RELRO <<<"$segments" || fail "$program has no read-only relocations"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z]+_chk\b' <<<"$symbols" || fail "$program calls no fortified libc function"
done
echo "packages OK: $(basename "$cli_deb") ($cli_depends), $(basename "$gui_deb")"
