#!/usr/bin/env bash
# Builds the Windows program build-win/cmdwrap.exe with mingw-w64 and runs
# its tests under Wine, installing what is missing first (with apt-get).
# Extra arguments go to cmake's configure step. JOBS sets the build's
# parallelism (all cores unless set). CMDWRAP_EXE=path/to/cmdwrap.exe runs the
# end-to-end tests on that program instead of build-win/cmdwrap.exe (for
# example the one unpacked from the release zip); the tests' own programs
# are the ones built here.
#
# Wine runs in a private prefix in a temporary folder, started before the
# tests with its output discarded: its helper processes must not hold on to
# ctest's output pipe. The prefix is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-windows.XXXXXX")"
server_started=""
cleanup() {
  if [ -n "$server_started" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a step with its output in a log; the log is shown when it fails.
step() {
  local name="$1"
  shift
  echo "$name"
  if ! "$@" >"$work/step.log" 2>&1; then
    cat "$work/step.log" >&2
    echo "tools/windows.sh: $name failed" >&2
    exit 1
  fi
}

packages=(cmake make googletest g++-mingw-w64-x86-64-posix wine wine64 locales util-linux
          xvfb xclip tmux xdotool)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
install() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
if ((${#missing[@]})); then
  step "installing: ${missing[*]}" install
fi

# Wine's prefix is made while the program builds. Wine keeps its server's
# socket folder under TMPDIR: in the work folder, it goes away with it.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY LC_ALL
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
server_started=yes
wineboot --init </dev/null >/dev/null 2>&1 &
boot=$!

build="$root/build-win"
tested=""
if [ -n "${CMDWRAP_EXE:-}" ]; then
  [ -f "$CMDWRAP_EXE" ] || { echo "tools/windows.sh: no file $CMDWRAP_EXE (CMDWRAP_EXE)" >&2; exit 1; }
  tested="$(realpath "$CMDWRAP_EXE")"
fi
configure_and_build() {
  cmake -S "$root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMDWRAP_TESTS=ON -DCMDWRAP_REQUIRE_TESTS=ON -DCMDWRAP_WERROR=ON \
    -DCMDWRAP_TESTED_EXE="$tested" "$@"
  cmake --build "$build" -j"${JOBS:-$(nproc)}"
}
step "building" configure_and_build "$@"

wait "$boot" || true
# Wine's console and desktop depend on timing that a loaded machine can
# miss; a test that fails is run again, up to three times in all, and a
# fault of the program fails every time.
step "testing" ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 120 \
  --repeat until-pass:3
echo "${tested:-build-win/cmdwrap.exe}: tested under Wine"
