#!/usr/bin/env bash
# Builds cmdwrap for release (installing the compiler and CMake when missing)
# and installs the program, its man page, copyright and changelog under
# PREFIX (/usr/local unless set), from whatever folder it is started; as root,
# or through sudo when PREFIX is not writable. The build folder is
# build-release/; its install_manifest.txt lists the files installed, and
# install_folders.txt the folders the installation made.
#   install.sh           install
#   install.sh remove    remove the files installed, then the folders the
#                        installation made, where they are empty
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"
manifest=build-release/install_manifest.txt
made=build-release/install_folders.txt

# run_as_owner FOLDER COMMAND...: runs the command as root when the folder is
# not writable, else as it is.
run_as_owner() {
  local folder=$1
  shift
  as=()
  [ -w "$folder" ] || as_root "run $*"
  "${as[@]}" "$@"
}

if [ "${1:-}" = remove ]; then
  [ -f "$manifest" ] || fail "nothing to remove: no $manifest (it is written by installing)"
  step "removing the files of $manifest"
  while IFS= read -r file || [ -n "$file" ]; do
    [ -e "$file" ] || [ -L "$file" ] || continue
    run_as_owner "$(dirname "$file")" rm -f -- "$file"
  done <"$manifest"
  if [ -f "$made" ]; then
    # The deepest first, so that a folder's own folders go before it.
    sort -r "$made" | while IFS= read -r folder; do
      [ -d "$folder" ] || continue
      run_as_owner "$(dirname "$folder")" rmdir --ignore-fail-on-non-empty -- "$folder"
    done
  fi
  rm -f "$manifest" "$made"
  exit 0
fi
[ $# -eq 0 ] || fail "unknown argument \"$1\": run it without one to install, or with \"remove\""

prefix=${PREFIX:-/usr/local}
install_missing cmake g++ make
step "building build-release"
: >"$logs/build-release.log"
logged build-release.log cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release \
  -DCMDWRAP_TESTS=OFF
logged build-release.log cmake --build build-release -j"$jobs"

# The folders the installation will make: those of a trial installation into
# a scratch folder that do not exist yet under the prefix. Folders made by an
# earlier installation stay on the list.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch" logged build-release.log cmake --install build-release --prefix "$prefix"
folders=$(
  [ ! -f "$made" ] || cat "$made"
  (cd "$scratch" && find . -mindepth 1 -type d) | sed 's|^\.||' | while IFS= read -r folder; do
    [ -d "$folder" ] || echo "$folder"
  done
)
sort -u <<<"$folders" | sed '/^$/d' >"$made"

step "installing into $prefix"
as=()
if ! { mkdir -p "$prefix" 2>/dev/null && [ -w "$prefix" ]; }; then
  as_root "run  cmake --install $root/build-release --prefix $prefix"
fi
logged build-release.log "${as[@]}" cmake --install build-release --prefix "$prefix"
echo "$prefix/bin/cmdwrap"
