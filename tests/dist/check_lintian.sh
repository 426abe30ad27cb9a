#!/usr/bin/env bash
# Runs lintian over the packages that build_packages.sh or
# build_debian_packages.sh made: the .changes file when there is one (the
# source package and every binary package it lists), else every .deb; any
# error or warning fails. Skipped (77) without lintian or without the packages.
# Usage: check_lintian.sh PACKAGE_DIR
set -euo pipefail
dir=$1
command -v lintian >/dev/null || { echo "no lintian" >&2; exit 77; }
files=("$dir"/*.changes)
[ -e "${files[0]}" ] || files=("$dir"/*.deb)
[ -e "${files[0]}" ] || { echo "no packages in $dir" >&2; exit 77; }
# lintian only notes that it runs as root (the tests do); no tag is affected.
lintian --fail-on error,warning --display-info "${files[@]}" 2> >(grep -v 'running with root privileges' >&2)
echo "lintian: no errors and no warnings in ${files[*]##*/}"
