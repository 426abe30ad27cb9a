#!/usr/bin/env bash
# Makes the .deb packages as scripts/package does, less its installing of
# missing tools: without dpkg's tools the package tests are skipped (77).
# Usage: build_packages.sh BUILD_DIR
set -euo pipefail
for tool in dpkg-deb dpkg-buildflags dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "no $tool: the packages are not built" >&2; exit 77; }
done
exec "$(dirname "$0")/../../dist/make_packages.sh" "$1"
