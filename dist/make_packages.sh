#!/usr/bin/env bash
# Configures a Release build in BUILD_DIR, hardened with the flags Debian
# builds its own packages with, builds it and makes the .deb packages there
# with CPack; prints their paths. scripts/package runs it after scripts/setup.
# Usage: make_packages.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "$1")

# dpkg-buildflags less -g and -O2: the Release build chooses its own
# optimisation, and the packages ship stripped programs.
flags() {
  DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2" dpkg-buildflags --get "$1"
}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARTIVA_BUILD_GUI=ON \
  -DPARTIVA_BUILD_TESTS=OFF -DPARTIVA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$dir" -- -j"$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$dir"/*.deb
