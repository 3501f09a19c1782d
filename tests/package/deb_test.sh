#!/usr/bin/env bash
# The Debian package that tools/package.sh built, unpacked into a scratch
# folder: its fields, its files, and its program converting the bundled
# example byte for byte. Skips (exit 77) when no package has been built.
#   deb_test.sh SOURCE_FOLDER VERSION
set -euo pipefail
source=$(cd "$1" && pwd)
version=$2
shopt -s nullglob
debs=("$source/dist/cmdwrap_${version}_"*.deb)
if ((${#debs[@]} == 0)); then
  echo "skipped: no Debian package to test yet (bash tools/package.sh builds dist/cmdwrap_${version}_*.deb)"
  exit 77
fi
command -v dpkg >/dev/null || { echo "skipped: dpkg is not installed, and the test unpacks the Debian package with it"; exit 77; }
deb=${debs[0]}
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

expect Package "$(dpkg-deb -f "$deb" Package)" cmdwrap
expect Version "$(dpkg-deb -f "$deb" Version)" "$version"
expect Recommends "$(dpkg-deb -f "$deb" Recommends)" "xclip | xsel, wl-clipboard"
depends=$(dpkg-deb -f "$deb" Depends)
# Each at a version Debian 12, the oldest release supported, has: glibc
# 2.36, GCC 12.
for pair in libc6:2.36 libstdc++6:12; do
  library=${pair%%:*}
  expect "Depends has $library" "$(grep -c "\(^\|, \)$library (" <<<"$depends")" 1
  wanted=$(sed -n "s/.*\(^\|, \)$library (>= \([^)]*\)).*/\2/p" <<<"$depends")
  dpkg --compare-versions "${wanted:-0}" le "${pair#*:}" ||
    { echo "Depends wants $library $wanted, newer than Debian 12's ${pair#*:}"; failures=$((failures + 1)); }
done
expect "entries not owned by root/root" "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')" ""
expect "files" "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }')" \
  "-rwxr-xr-x ./usr/bin/cmdwrap
-rw-r--r-- ./usr/share/doc/cmdwrap/changelog.gz
-rw-r--r-- ./usr/share/doc/cmdwrap/copyright
-rw-r--r-- ./usr/share/doc/cmdwrap/examples/weekly.sps
-rw-r--r-- ./usr/share/man/ja/man1/cmdwrap.1.gz
-rw-r--r-- ./usr/share/man/man1/cmdwrap.1.gz"

dpkg -x "$deb" "$scratch/root"
program="$scratch/root/usr/bin/cmdwrap"
expect "man page" "$(gzip -dc "$scratch/root/usr/share/man/man1/cmdwrap.1.gz" | head -c 4)" ".TH "
expect "Japanese man page" "$(gzip -dc "$scratch/root/usr/share/man/ja/man1/cmdwrap.1.gz" | grep -c '^\.TH ')" 1
expect "copyright" "$(head -n 1 "$scratch/root/usr/share/doc/cmdwrap/copyright" | cut -d' ' -f1)" \
  "Format:"
no_build_folder "$program"
if command -v readelf >/dev/null; then
  expect "symbol table in the program" "$(readelf -S "$program" | grep -c '\.symtab')" 0
fi

cmp -s "$source/examples/weekly.sps" "$scratch/root/usr/share/doc/cmdwrap/examples/weekly.sps" ||
  { echo "the package's example is not examples/weekly.sps"; failures=$((failures + 1)); }

mkdir "$scratch/work"
cp "$scratch/root/usr/share/doc/cmdwrap/examples/weekly.sps" "$scratch/work/"
(cd "$scratch/work" && "$program" /Iweekly.sps /Oweekly.sbs >/dev/null) ||
  { echo "the package's cmdwrap failed"; failures=$((failures + 1)); }
cmp "$scratch/work/weekly.sbs" "$source/tests/fixtures/weekly.sbs" ||
  failures=$((failures + 1))

((failures == 0)) || { echo "$failures failures in $deb"; exit 1; }
echo "$deb: fields, files and the converted example as expected"
