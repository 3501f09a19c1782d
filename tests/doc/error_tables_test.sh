#!/usr/bin/env bash
# The error table is written for several readers: the short table of
# README.md's Errors and of the Windows guide in the zip
# (doc/windows-readme.txt), with what to do; every cause, on Linux in the
# man page's DIAGNOSTICS and in doc/linux.md, on Windows in doc/windows.md.
# Every table gives every position and error number with the same short
# meaning, and the man page gives the causes doc/linux.md gives; this test
# fails, showing the difference, when they do not.
#   error_tables_test.sh SOURCE_FOLDER
set -euo pipefail
source=$1
source "$(dirname "${BASH_SOURCE[0]}")/tables.sh"

# One form for comparing: "position error: text" from "position|error|..."
# and the number of the cell to take, lists of numbers like "92 94", no code
# quotes and no references to other parts ("(see LIMITS)", a Markdown link
# in brackets), the text starting in lower case and without a final full
# stop.
normal() {
  awk -F'|' -v cell="$1" '
    function trim(s) { gsub(/`/, "", s); gsub(/[ \t]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }
    {
      key = $1 " " $2; gsub(/,| or /, " ", key)
      text = $cell
      gsub(/ *\(see [^)]*\)/, "", text)
      gsub(/ *\(\[[^]]*\]\([^)]*\)\)/, "", text)
      text = trim(text); sub(/\.$/, "", text)
      text = tolower(substr(text, 1, 1)) substr(text, 2)
      printf "%s: %s\n", trim(key), text
    }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
markdown_table "$source/README.md" "## Errors" >"$scratch/README.md"
text_table "$source/doc/windows-readme.txt" "position error" >"$scratch/windows-readme.txt"
man_diagnostics "$source/doc/cmdwrap.1" >"$scratch/cmdwrap.1"
markdown_table "$source/doc/linux.md" "## Errors" >"$scratch/linux.md"
markdown_table "$source/doc/windows.md" "## Errors" >"$scratch/windows.md"

failures=0
rows=$(wc -l <"$scratch/README.md")
if ((rows < 10)); then
  echo "README.md: only $rows rows read from its error table"
  failures=1
fi
normal 3 <"$scratch/README.md" >"$scratch/meanings"
for other in windows-readme.txt cmdwrap.1 linux.md windows.md; do
  if ! diff -u --label "README.md's meanings" --label "$other's" "$scratch/meanings" \
    <(normal 3 <"$scratch/$other"); then
    failures=1
  fi
done
if ! diff -u --label "doc/linux.md's causes" --label "cmdwrap.1's" <(normal 4 <"$scratch/linux.md") \
  <(normal 4 <"$scratch/cmdwrap.1"); then
  failures=1
fi
((failures == 0)) || { echo "the error tables differ (- the first, + the second)"; exit 1; }
echo "the error tables of README.md, doc/windows-readme.txt, doc/cmdwrap.1, doc/linux.md and" \
  "doc/windows.md agree: $rows rows"
