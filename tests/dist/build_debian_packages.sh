#!/usr/bin/env bash
# Builds the source package and the two binary packages from debian/ with
# dpkg-buildpackage, as a distribution would, from a copy of the tree in
# OUT_DIR (the source tree is never written to); the .dsc, the .changes and
# the .deb files land in OUT_DIR. Without dpkg-buildpackage or debhelper the
# tests of the source package are skipped (77).
# DEB_BUILD_OPTIONS is passed on; without it the build uses every core.
# Usage: build_debian_packages.sh SOURCE_DIR OUT_DIR
set -euo pipefail
source_dir=$(realpath "$1")
out=$(realpath -m "$2")
for tool in dpkg-buildpackage dh git; do
  command -v "$tool" >/dev/null || { echo "no $tool: the source package is not built" >&2; exit 77; }
done

# The files git knows of (tracked, or new and not ignored), as they stand.
rm -rf "$out"
tree=$out/partiva
mkdir -p "$tree"
# A file deleted but not yet committed is still listed: left out.
cd "$source_dir"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
  done | xargs -0 cp --parents -a -t "$tree"
[ -f "$tree/debian/rules" ] || { echo "no debian/rules in $source_dir" >&2; exit 1; }

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
cd "$tree"
if ! dpkg-buildpackage -us -uc >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  exit 1
fi
ls "$out"/*.dsc "$out"/*.changes "$out"/*.deb
