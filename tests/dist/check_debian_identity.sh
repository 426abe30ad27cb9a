#!/usr/bin/env bash
# Checks that debian/ says what the project settings at the top of
# CMakeLists.txt say: the copyright file is the one the build configures for
# CPack's packages, the control file's Maintainer and Homepage are the maker
# and the web address, and the changelog's latest entry is the version.
# Usage: check_debian_identity.sh SOURCE_DIR CONFIGURED_COPYRIGHT MAINTAINER HOMEPAGE VERSION
set -euo pipefail
debian=$1/debian copyright=$2 maintainer=$3 homepage=$4 version=$5
fail() { echo "$*" >&2; exit 1; }

cmp -s "$debian/copyright" "$copyright" ||
  fail "debian/copyright differs from the configured $copyright: $(diff "$debian/copyright" "$copyright")"
# field NAME: the value of the source paragraph's field NAME.
field() { sed -n "1,/^\$/s/^$1: //p" "$debian/control"; }
[ "$(field Maintainer)" = "$maintainer" ] || fail "debian/control: Maintainer $(field Maintainer), not $maintainer"
[ "$(field Homepage)" = "$homepage" ] || fail "debian/control: Homepage $(field Homepage), not $homepage"
first=$(sed -n 1p "$debian/changelog")
[[ "$first" == "partiva ($version) "* ]] || fail "debian/changelog: the latest entry is not version $version: $first"
echo "debian/: copyright, Maintainer, Homepage and version as the project settings say"
