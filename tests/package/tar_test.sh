#!/usr/bin/env bash
# The Linux archive that tools/package.sh built, unpacked into a scratch
# folder: its files, its program linked statically (no loader, no library,
# stripped), and that program converting the bundled example byte for byte,
# in a root folder that holds nothing but the program and the example.
# Skips (exit 77) when no archive has been built.
#   tar_test.sh SOURCE_FOLDER VERSION
set -euo pipefail
source=$(cd "$1" && pwd)
version=$2
top="cmdwrap-$version-linux-x64"
tarball="$source/dist/$top.tar.gz"
[ -f "$tarball" ] || { echo "skipped: no dist/${tarball##*/} (bash tools/package.sh builds it)"; exit 77; }
command -v readelf >/dev/null || { echo "skipped: readelf (binutils) is not installed, and the test reads the program's headers with it"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

expect "entries" "$(tar -tvzf "$tarball" | awk '{ print $1, $2, $6 }')" \
  "drwxr-xr-x 0/0 $top/
-rw-r--r-- 0/0 $top/LICENSE
-rw-r--r-- 0/0 $top/README.ja.md
-rw-r--r-- 0/0 $top/README.md
-rwxr-xr-x 0/0 $top/cmdwrap
-rw-r--r-- 0/0 $top/cmdwrap.1
-rw-r--r-- 0/0 $top/cmdwrap.ja.1
drwxr-xr-x 0/0 $top/doc/
-rw-r--r-- 0/0 $top/doc/development.md
-rw-r--r-- 0/0 $top/doc/linux.md
-rw-r--r-- 0/0 $top/doc/text.md
-rw-r--r-- 0/0 $top/doc/windows.md
drwxr-xr-x 0/0 $top/licenses/
-rw-r--r-- 0/0 $top/licenses/GPL-3
-rw-r--r-- 0/0 $top/licenses/LGPL-2.1
-rw-r--r-- 0/0 $top/licenses/README
-rw-r--r-- 0/0 $top/licenses/gcc-copyright
-rw-r--r-- 0/0 $top/licenses/glibc-copyright
-rw-r--r-- 0/0 $top/weekly.sps"
tar -xzf "$tarball" -C "$scratch"
dir="$scratch/$top"
for pair in LICENSE:LICENSE README.md:README.md README.ja.md:README.ja.md weekly.sps:examples/weekly.sps \
  cmdwrap.1:doc/cmdwrap.1 cmdwrap.ja.1:doc/cmdwrap.ja.1 doc/linux.md:doc/linux.md \
  doc/windows.md:doc/windows.md doc/text.md:doc/text.md doc/development.md:doc/development.md; do
  cmp -s "$source/${pair#*:}" "$dir/${pair%%:*}" ||
    { echo "${pair%%:*} is not the checkout's ${pair#*:}"; failures=$((failures + 1)); }
done
# The runtime's licences name the source packages of what is linked in.
notes="$dir/licenses/README"
expect "placeholders left in licenses/README" "$(grep -c '@[A-Z_]*@' "$notes" || true)" 0
for package in glibc gcc-12; do
  expect "licenses/README names the source package $package" \
    "$(grep -c "source package $package [0-9]" "$notes" || true)" 1
done
expect "GCC Runtime Library Exception in licenses/gcc-copyright" \
  "$(grep -c '^GCC RUNTIME LIBRARY EXCEPTION$' "$dir/licenses/gcc-copyright")" 1

program="$dir/cmdwrap"
expect "program interpreter (a dynamic loader)" "$(readelf -l "$program" | grep -c 'INTERP' || true)" 0
expect "libraries needed" "$(readelf -d "$program" | grep -c '(NEEDED)' || true)" 0
expect "symbol table in the program" "$(readelf -S "$program" | grep -c '\.symtab' || true)" 0
if command -v file >/dev/null; then
  expect "file's word for it" "$(file -b "$program" | grep -o 'static-pie linked')" "static-pie linked"
fi
no_build_folder "$program"

# converted FOLDER: the example's script in the folder is the fixture.
converted() {
  cmp "$1/weekly.sbs" "$source/tests/fixtures/weekly.sbs" || failures=$((failures + 1))
}
(cd "$dir" && ./cmdwrap /Iweekly.sps /Oweekly.sbs </dev/null >/dev/null) ||
  { echo "the archive's cmdwrap failed in its folder"; failures=$((failures + 1)); }
converted "$dir"

# A root with no library, no loader, no /dev, /proc or /tmp: just the
# program and the example. chroot as root (where it is allowed); else in a
# user namespace of its own where the system allows one.
empty="$scratch/empty-root"
mkdir "$empty"
cp "$program" "$dir/weekly.sps" "$empty/"
if [ "$(id -u)" -eq 0 ] && chroot / true 2>/dev/null; then
  enter=(chroot "$empty")
elif unshare --user --map-root-user true 2>/dev/null; then
  enter=(unshare --user --map-root-user --root="$empty")
else
  enter=()
fi
if ((${#enter[@]})); then
  "${enter[@]}" /cmdwrap /Iweekly.sps /Oweekly.sbs </dev/null >"$scratch/empty-root.out" 2>&1 ||
    { echo "the archive's cmdwrap failed in an empty root: $(cat "$scratch/empty-root.out")"; failures=$((failures + 1)); }
  converted "$empty"
fi

((failures == 0)) || { echo "$failures failures in ${tarball##*/}"; exit 1; }
if ((${#enter[@]} == 0)); then
  echo "skipped: ${tarball##*/} checked, but its run in an empty root was not tried: that needs chroot (as root) or a user namespace (unshare), and neither is allowed here"
  exit 77
fi
echo "${tarball##*/}: files, static program and the example converted in an empty root as expected"
