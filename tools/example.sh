#!/usr/bin/env bash
# Builds cmdwrap (installing the compiler and CMake when missing) and
# converts the bundled example examples/weekly.sps into weekly.sbs.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
for package in cmake g++ make; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build -DCMDWRAP_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
build/cmdwrap /Iexamples/weekly.sps /Oweekly.sbs
echo "weekly.sbs: $(wc -l < weekly.sbs) script lines"
