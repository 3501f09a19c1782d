#!/usr/bin/env bash
# Builds cmdwrap (installing the compiler and CMake when missing) and
# converts the bundled example examples/weekly.sps into weekly.sbs in the
# checkout's root folder, from whatever folder it is started.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

install_missing cmake g++ make
step "building"
: >"$logs/build.log"
logged build.log cmake -S . -B build -DCMDWRAP_TESTS=OFF
logged build.log cmake --build build -j"$jobs"
step "converting examples/weekly.sps"
build/cmdwrap /Iexamples/weekly.sps /Oweekly.sbs
echo "$root/weekly.sbs: $(wc -l <weekly.sbs) script lines"
