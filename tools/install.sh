#!/usr/bin/env bash
# Builds cmdwrap for release (installing the compiler and CMake when missing)
# and installs the program, its man page, copyright and changelog under
# PREFIX (/usr/local unless set), from whatever folder it is started; as root,
# or through sudo when PREFIX is not writable. The build folder is
# build-release/; its install_manifest.txt lists what was installed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"
prefix=${PREFIX:-/usr/local}

install_missing cmake g++ make
step "building build-release"
: >"$logs/build-release.log"
logged build-release.log cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release \
  -DCMDWRAP_TESTS=OFF
logged build-release.log cmake --build build-release -j"$jobs"
step "installing into $prefix"
as=()
if ! { mkdir -p "$prefix" 2>/dev/null && [ -w "$prefix" ]; }; then
  as_root "run  cmake --install $root/build-release --prefix $prefix"
fi
logged build-release.log "${as[@]}" cmake --install build-release --prefix "$prefix"
echo "$prefix/bin/cmdwrap"
