#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds cmdwrap and runs
# every test. Extra arguments go to cmake's configure step, for example
#   tools/test.sh -DCMDWRAP_SANITIZE=ON
# The build folder is build/ (build-<name> with BUILD_NAME=<name>).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libgtest-dev libvterm-dev
          xvfb xclip xsel wl-clipboard weston util-linux)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="build${BUILD_NAME:+-$BUILD_NAME}"
cmake -S . -B "$build" -DCMDWRAP_TESTS=ON -DCMDWRAP_REQUIRE_TESTS=ON -DCMDWRAP_WERROR=ON "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
