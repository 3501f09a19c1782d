#!/usr/bin/env bash
# Each Japanese document beside its English twin (README.ja.md beside
# README.md, the zip's Japanese guide doc/windows-readme.ja.txt beside
# doc/windows-readme.txt, the man page doc/cmdwrap.ja.1 beside
# doc/cmdwrap.1) names every option, every position and error number of the
# error table, every exit status, every environment variable and every
# Japanese text of the program that the English one names; this test fails,
# showing the difference, when one does not. How they say it is for a reader
# to judge.
#   japanese_twins_test.sh SOURCE_FOLDER
set -euo pipefail
# The Japanese texts are UTF-8, whatever locale the test is started in.
export LC_ALL=C.UTF-8
source=$1
source "$(dirname "${BASH_SOURCE[0]}")/tables.sh"

# Markdown: the options are the code at the start of the first cell of the
# options table, the exit statuses the first cells of the exit status table.
markdown_options() {
  awk '
    /^\| *(option|オプション) *\|/ { inside = 1; next }
    inside && /^\|[-| ]+\|$/ { next }
    inside && /^\|/ { cell = $0; sub(/^\| *`/, "", cell); sub(/`.*/, "", cell); print cell; next }
    inside { exit }' "$1"
}
markdown_statuses() { markdown_table "$1" "$2" | cut -d'|' -f1; }
# The plain-text guides: the options are the lines of the command line's
# list, indented by four and starting with an option; the exit statuses the
# lines indented by four that start with a number and a wide gap.
text_options() { sed -n 's/\r$//; s|^    \(/[A-Za-z]\)[^ ]*  .*|\1|p; s|^    ?  .*|?|p' "$1"; }
text_statuses() { sed -n 's/\r$//; s/^    \([0-9][0-9]*\)     *[^ ].*/\1/p' "$1"; }
# The man pages: the tags of the tagged paragraphs (.TP) of a section (.SH),
# without their font macros and escapes.
man_tags() {
  awk -v section="$2" '
    /^\.SH / { inside = ($0 == ".SH " section); next }
    inside && /^\.TP/ { tag = 1; next }
    inside && tag {
      tag = 0; line = $0
      sub(/^\.[A-Z]+ /, "", line); gsub(/["\\]/, "", line); gsub(/ +$/, "", line)
      print line
    }' "$1"
}
# The options' letters: "/Iname" and "/I名前" are both /I.
option_letters() { sed 's|^\(/[A-Za-z]\).*|\1|'; }

# The position and error of each row, the Japanese position for any row
# (任意) written as the English one.
pairs() { cut -d'|' -f1,2 | sed 's/^任意|/any|/'; }
# The program's Japanese texts an English document quotes: every blank-
# separated word with a kana or kanji in it, on a line that does not point
# to the Japanese twin, without the quotes, brackets and punctuation around
# it. They are looked for anywhere in the twin.
japanese_words() {
  grep -v 'README\.ja' "$1" | tr -s ' \t\r' '\n\n\n' |
    grep -P '[\p{Hiragana}\p{Katakana}\p{Han}]' |
    sed -E 's/^[`"(（「]+//; s/[`",.;:)）」]+$//' | sort -u
}

failures=0
# compare WHAT ENGLISH_FILE JAPANESE_FILE: the lists in the two files are the same.
compare() {
  if [ ! -s "$2" ]; then
    echo "$1: none found in the English document"
    failures=1
  elif ! diff -u --label "English" --label "Japanese" "$2" "$3"; then
    echo "$1 differ (- English, + Japanese)"
    failures=1
  fi
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
e=$scratch/english j=$scratch/japanese

english=$source/README.md japanese=$source/README.ja.md
echo "README.ja.md beside README.md:"
markdown_options "$english" >"$e"; markdown_options "$japanese" >"$j"; compare "the options" "$e" "$j"
markdown_table "$english" "## Errors" | pairs >"$e"
markdown_table "$japanese" "## エラー" | pairs >"$j"
compare "the error table's rows" "$e" "$j"
markdown_statuses "$english" "## Exit status" >"$e"
markdown_statuses "$japanese" "## 終了ステータス" >"$j"
compare "the exit statuses" "$e" "$j"
japanese_words "$english" >"$e"
grep -v -x -F -f <(grep -o -F -f "$e" "$japanese" | sort -u) "$e" >"$j" || true
[ ! -s "$j" ] || { echo "the Japanese texts of README.md missing in README.ja.md:"; cat "$j"; failures=1; }

english=$source/doc/windows-readme.txt japanese=$source/doc/windows-readme.ja.txt
echo "doc/windows-readme.ja.txt beside doc/windows-readme.txt:"
text_options "$english" >"$e"; text_options "$japanese" >"$j"; compare "the options" "$e" "$j"
text_table "$english" "position error" | pairs >"$e"
text_table "$japanese" "位置     エラー" | pairs >"$j"
compare "the error table's rows" "$e" "$j"
text_statuses "$english" >"$e"; text_statuses "$japanese" >"$j"; compare "the exit statuses" "$e" "$j"
japanese_words "$english" >"$e"
grep -v -x -F -f <(grep -o -F -f "$e" "$japanese" | sort -u) "$e" >"$j" || true
[ ! -s "$j" ] || { echo "the Japanese texts of README.txt missing in README.ja.txt:"; cat "$j"; failures=1; }

english=$source/doc/cmdwrap.1 japanese=$source/doc/cmdwrap.ja.1
echo "doc/cmdwrap.ja.1 beside doc/cmdwrap.1:"
man_tags "$english" OPTIONS | option_letters >"$e"
man_tags "$japanese" オプション | option_letters >"$j"
compare "the options" "$e" "$j"
man_tags "$english" DIAGNOSTICS >"$e"; man_tags "$japanese" 診断 >"$j"
compare "the diagnostics" "$e" "$j"
man_tags "$english" "EXIT STATUS" >"$e"; man_tags "$japanese" 終了ステータス >"$j"
compare "the exit statuses" "$e" "$j"
man_tags "$english" ENVIRONMENT >"$e"; man_tags "$japanese" 環境変数 >"$j"
compare "the environment variables" "$e" "$j"

((failures == 0)) || exit 1
echo "each Japanese document names the options, errors, exit statuses, variables and texts of its" \
  "English twin"
