#!/usr/bin/env bash
# Checks that the release files are reproducible: clones the checkout's
# commit (or the one given, tools/reproducible.sh COMMIT) twice, into folders of different names and lengths under
# build-reproducible/, runs tools/package.sh in each, one after the other,
# with another time zone, locale, umask and parallelism, and compares the
# two dist/ folders byte for byte. Also checks that no program in them holds
# the path of the folder it was built in. Uncommitted changes are not part
# of the check (it says so). Both builds use this checkout's build
# environment in build-root/ (made once, when it is not there yet): the
# check is of the builds, not of two copies of the same packages.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

install_missing git unzip dpkg
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}") || fail "no commit ${1:-HEAD} here"
[ -n "${1:-}" ] || [ -z "$(git status --porcelain --untracked-files=no)" ] ||
  step "note: uncommitted changes are left out; checking commit $commit"
work="$root/build-reproducible"
rm -rf "$work"
mkdir -p "$work"
first="$work/a"
roots=${CMDWRAP_BUILD_ROOTS:-$root/build-root}
second="$work/second-checkout-with-a-longer-name/cmdwrap"

# build FOLDER TZ LOCALE UMASK JOBS: a clean clone of the commit in FOLDER,
# packaged with that time zone, locale, umask and parallelism.
build() {
  local folder="$1"
  step "cloning $commit into ${folder#"$root"/}"
  mkdir -p "$(dirname "$folder")"
  logged reproducible.log git clone -q --no-checkout "$root" "$folder"
  logged reproducible.log git -C "$folder" checkout -q --detach "$commit"
  step "packaging in ${folder#"$root"/} (TZ=$2 LC_ALL=$3 umask $4)"
  logged reproducible.log env TZ="$2" LC_ALL="$3" JOBS="$5" CMDWRAP_BUILD_ROOTS="$roots" \
    bash -c "umask $4 && bash '$folder/tools/package.sh'"
}
: >"$logs/reproducible.log"
build "$first" Pacific/Kiritimati C 077 "$jobs"
build "$second" America/Anchorage C.UTF-8 002 2

step "comparing"
files=$(cd "$first/dist" && ls)
[ "$files" = "$(cd "$second/dist" && ls)" ] || fail "the two builds made different files"
different=0
for file in $files; do
  cmp -s "$first/dist/$file" "$second/dist/$file" || {
    echo "different: $file" >&2
    different=1
  }
done
((different == 0)) ||
  fail "the two builds differ: diffoscope $first/dist $second/dist shows how"
# The programs as shipped, unpacked, searched for either build folder.
for checkout in "$first" "$second"; do
  unpacked="$checkout/build-package/unpacked"
  mkdir -p "$unpacked"
  dpkg-deb -x "$checkout"/dist/cmdwrap_*.deb "$unpacked"
  (cd "$unpacked" && unzip -q "$checkout"/dist/cmdwrap-*-windows-x64.zip cmdwrap.exe)
  tar -xzf "$checkout"/dist/cmdwrap-*-linux-x64.tar.gz -C "$unpacked" --wildcards '*/cmdwrap'
  for program in "$unpacked/usr/bin/cmdwrap" "$unpacked/cmdwrap.exe" "$unpacked"/cmdwrap-*-linux-x64/cmdwrap; do
    if grep -q -a -e "$first" -e "$second" -e "$root" "$program"; then
      fail "${program#"$unpacked"/} holds a build folder's path"
    fi
  done
done
(cd "$first/dist" && sha256sum -c --quiet SHA256SUMS) || fail "SHA256SUMS does not match"
step "reproducible: the same bytes in both builds of $commit:"
(cd "$first/dist" && cat SHA256SUMS)
rm -rf "$work"
