#!/usr/bin/env bash
# The Windows zip that tools/package.sh built, unpacked into a scratch
# folder: its files and their text form, the program's build (stripped,
# static, its version, no build folder inside), and the program converting
# the bundled example under Wine byte for byte as the Linux build does (the
# fixture). Skips (exit 77) when no zip has been built or Wine is missing.
#   zip_test.sh SOURCE_FOLDER VERSION
set -euo pipefail
source=$(cd "$1" && pwd)
version=$2
zip="$source/dist/cmdwrap-$version-windows-x64.zip"
[ -f "$zip" ] || { echo "skipped: no dist/${zip##*/} (bash tools/package.sh builds it)"; exit 77; }
for tool in unzip wine x86_64-w64-mingw32-objdump; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool here"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

expect "files" "$(unzip -Z1 "$zip")" "cmdwrap.exe
README.txt
README.ja.txt
LICENSE.txt
weekly.sps"
mkdir "$scratch/zip"
unzip -q "$zip" -d "$scratch/zip"
# Windows text files: CR LF line ends, the guides UTF-8 with a byte order
# mark; their texts are those of the checkout.
crlf() { sed 's/$/\r/' "$1"; }
for guide in README.txt:windows-readme.txt README.ja.txt:windows-readme.ja.txt; do
  cmp <(printf '\357\273\277'; crlf "$source/doc/${guide#*:}") "$scratch/zip/${guide%%:*}" ||
    { echo "${guide%%:*} is not doc/${guide#*:} with a BOM and CR LF"; failures=$((failures + 1)); }
done
cmp <(crlf "$source/LICENSE") "$scratch/zip/LICENSE.txt" ||
  { echo "LICENSE.txt is not LICENSE with CR LF"; failures=$((failures + 1)); }
for text in README.txt README.ja.txt LICENSE.txt; do
  expect "lines of $text without CR LF" "$(awk '!/\r$/' "$scratch/zip/$text" | wc -l)" 0
done

exe="$scratch/zip/cmdwrap.exe"
headers=$(TZ=UTC x86_64-w64-mingw32-objdump -x "$exe")
expect "debug sections" "$(grep -c '\.debug_' <<<"$headers" || true)" 0
expect "symbols" "$(grep -c '^\[ *[0-9]*\](sec' <<<"$headers" || true)" 0
expect "time stamp" "$(awk '$1 == "Time/Date" { print $2, $3, $4, $5, $6 }' <<<"$headers")" \
  "Thu Jan 1 00:00:00 1970"
# Only the system's own DLLs: bcrypt for random temporary names, ntdll for
# the error of a failed read of the mapped input.
expect "DLLs" "$(awk '$1 == "DLL" && $2 == "Name:" { print $3 }' <<<"$headers" | LC_ALL=C sort | tr '\n' ' ')" \
  "KERNEL32.dll USER32.dll bcrypt.dll msvcrt.dll ntdll.dll "
expect "version in the version resource" "$(strings -a -el "$exe" | grep -cx "$version")" 2
no_build_folder "$exe"

cmp -s "$source/examples/weekly.sps" "$scratch/zip/weekly.sps" ||
  { echo "weekly.sps is not examples/weekly.sps"; failures=$((failures + 1)); }

mkdir "$scratch/work"
cp "$scratch/zip/weekly.sps" "$scratch/work/"
(cd "$scratch/work" && wine "$exe" /Iweekly.sps /Oweekly.sbs </dev/null >out.txt 2>&1) ||
  { echo "the zip's cmdwrap.exe failed: $(cat "$scratch/work/out.txt")"; failures=$((failures + 1)); }
cmp "$scratch/work/weekly.sbs" "$source/tests/fixtures/weekly.sbs" ||
  failures=$((failures + 1))
if [ -f "$source/dist/SHA256SUMS" ]; then
  (cd "$source/dist" && sha256sum --quiet -c --ignore-missing SHA256SUMS) ||
    failures=$((failures + 1))
fi

((failures == 0)) || { echo "$failures failures in ${zip##*/}"; exit 1; }
echo "${zip##*/}: files, build and the converted example as expected"
