#!/usr/bin/env bash
# Builds the Windows program build-win/cmdwrap.exe with mingw-w64 and runs
# its tests under Wine, installing what is missing first (with apt-get, as
# root or through sudo; without either it says what to install). Extra
# arguments go to cmake's configure step. JOBS sets the build's and the
# tests' parallelism (all cores unless set). The build's output is in
# build-logs/windows.log. CMDWRAP_EXE=path/to/cmdwrap.exe runs the
# end-to-end tests on that program instead of build-win/cmdwrap.exe (for
# example the one unpacked from the release zip); the tests' own programs
# are the ones built here.
#
# Wine runs in a private prefix in a temporary folder, started before the
# tests with its output discarded: its helper processes must not hold on to
# ctest's output pipe. A small program of the tests keeps the prefix's
# desktop up all along (see tests/win32/desktop_helper.cc). The prefix, the
# server's socket folder and everything else go at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

install_missing cmake make googletest g++-mingw-w64-x86-64-posix wine wine64 locales util-linux \
  xvfb xclip tmux xdotool gcc pkg-config fuse3 libfuse3-dev unzip
source "$root/tests/win32/wine_server.sh"
[ -n "$wine_server" ] || fail "Wine is installed but its wineserver is nowhere to be found"

work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-windows.XXXXXX")"
cleanup() {
  wine_server_stop "$work/server"
  rm -rf "$work"
}
trap cleanup EXIT

# Wine's prefix is made while the program builds.
unset TMPDIR
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY LC_ALL
mkdir -p "$WINEPREFIX"
wine_server_start "$work/server"
wineboot --init </dev/null >/dev/null 2>&1 &
boot=$!

build="$root/build-win"
tested=""
if [ -n "${CMDWRAP_EXE:-}" ]; then
  [ -f "$CMDWRAP_EXE" ] || fail "no file $CMDWRAP_EXE (CMDWRAP_EXE)"
  tested="$(realpath "$CMDWRAP_EXE")"
fi
step "building build-win"
: >"$logs/windows.log"
logged windows.log cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMDWRAP_TESTS=ON -DCMDWRAP_REQUIRE_TESTS=ON -DCMDWRAP_WERROR=ON \
  -DCMDWRAP_TESTED_EXE="$tested" "$@"
logged windows.log cmake --build "$build" -j"$jobs"

wait "$boot" || true
wine_keep_desktop "$build/tests/win32/desktop_helper.exe" "$work/keeper.log" ||
  fail "Wine did not start its desktop in a fresh prefix (see above)"
step "testing build-win"
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 120 || status=$?
report_skips "$build"
((status == 0)) || exit "$status"
echo "${tested:-build-win/cmdwrap.exe}: tested under Wine"
