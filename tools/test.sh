#!/usr/bin/env bash
# Installs what the tests need when it is missing, builds cmdwrap and runs
# every test, from whatever folder it is started. Extra arguments go to
# cmake's configure step, for example
#   tools/test.sh -DCMDWRAP_SANITIZE=ON
# The build folder is build/ (build-<name> with BUILD_NAME=<name>); the
# installation's and the build's output are in build-logs/.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

install_missing cmake g++ make pkg-config libgtest-dev libvterm-dev \
  xvfb xclip xsel wl-clipboard weston util-linux \
  wamerican wngerman wfrench wspanish witalian wpolish wdanish wnorwegian \
  hunspell-sv hunspell-cs hunspell-hu hunspell-vi hunspell-ru hunspell-bg hunspell-uk \
  hunspell-el mecab-ipadic skkdic
build="build${BUILD_NAME:+-$BUILD_NAME}"
step "building $build"
: >"$logs/$build.log"
logged "$build.log" cmake -S . -B "$build" -DCMDWRAP_TESTS=ON -DCMDWRAP_REQUIRE_TESTS=ON \
  -DCMDWRAP_WERROR=ON "$@"
logged "$build.log" cmake --build "$build" -j"$jobs"
step "testing $build"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=$?
report_skips "$build"
exit "$status"
