#!/usr/bin/env bash
# The error table is written three times, for three readers: README.md's
# Errors, the man page's DIAGNOSTICS and the Windows guide in the zip
# (doc/windows-readme.txt). Each gives every position and error number with
# the same meaning; this test fails, showing the difference, when they do not.
#   error_tables_test.sh SOURCE_FOLDER
set -euo pipefail
source=$1

# Each reads one document and prints its table as lines of
# "position|error|meaning", the meaning as plain text in one line.

# README.md: the rows of the table under "## Errors".
readme_table() {
  awk -F'|' '
    /^## / { inside = ($0 == "## Errors"); next }
    /^### / { inside = 0 }
    inside && /^\| / && $2 !~ /^ *(position|---) *$/ {
      printf "%s|%s|%s\n", $2, $3, $4
    }' "$source/README.md"
}

# The man page: each tagged paragraph (.TP) of DIAGNOSTICS, its tag being
# "position error", with the font macros and escapes taken out.
man_table() {
  awk '
    function words(line, joined,   out, n, i, part, parts) {
      # The arguments of a font macro: quoted or blank-separated.
      out = ""; n = 0
      while (line != "") {
        sub(/^ +/, "", line)
        if (line == "") break
        if (substr(line, 1, 1) == "\"") {
          i = index(substr(line, 2), "\"")
          part = substr(line, 2, i - 1); line = substr(line, i + 2)
        } else {
          i = index(line, " ")
          if (i == 0) { part = line; line = "" } else { part = substr(line, 1, i - 1); line = substr(line, i) }
        }
        out = out (n++ && !joined ? " " : "") part
      }
      return out
    }
    function plain(text,   i) {
      gsub(/\\f[BIRP]/, "", text); gsub(/\\-/, "-", text); gsub(/\\\(aq/, "\047", text)
      gsub(/\\&/, "", text)
      # \e is a backslash; awks differ on backslashes in a replacement.
      while ((i = index(text, "\\e")) > 0) text = substr(text, 1, i - 1) "\\" substr(text, i + 2)
      return text
    }
    function flush() {
      if (tag != "") {
        gsub(/  +/, " ", body); sub(/^ /, "", body); sub(/ $/, "", body)
        n = split(tag, keys, " ")
        error = keys[n]; position = tag; sub(/ +[^ ]+$/, "", position)
        printf "%s|%s|%s\n", position, error, body
      }
      tag = ""; body = ""
    }
    /^\.SH / { if (inside) flush(); inside = ($0 == ".SH DIAGNOSTICS"); next }
    !inside { next }
    /^\.TP/ { flush(); want_tag = 1; next }
    /^\.(PP|RS|RE|if|ie|el)/ || /^\.\\"/ { flush(); next }
    {
      line = $0
      if (line ~ /^\.(B|I) /) line = words(substr(line, 4), 0)
      else if (line ~ /^\.(BR|RB|BI|IB|IR|RI) /) line = words(substr(line, 5), 1)
      line = plain(line)
      if (want_tag) { tag = line; want_tag = 0 } else if (tag != "") body = body " " line
    }
    END { if (inside) flush() }' "$source/doc/cmdwrap.1"
}

# The Windows guide: the rows under its "position error  meaning" heading, a
# row's first line starting at the left and the rest of its meaning indented
# to the meaning's column, up to an empty line.
windows_table() {
  awk '
    function flush() { if (position != "") printf "%s|%s|%s\n", position, error, meaning; position = "" }
    /^position +error +meaning *$/ { inside = 1; next }
    !inside { next }
    /^-+ / { next }
    /^ *$/ { flush(); inside = 0; next }
    /^ / { text = $0; sub(/^ +/, "", text); meaning = meaning " " text; next }
    {
      flush()
      position = substr($0, 1, 9); error = substr($0, 10, 7); meaning = substr($0, 17)
    }
    END { flush() }' "$source/doc/windows-readme.txt"
}

# One form for comparing: "position error: meaning", lists of numbers like
# "92 94", no code quotes, the meaning starting in lower case and without a
# final full stop.
normal() {
  awk -F'|' '
    function trim(s) { gsub(/`/, "", s); gsub(/[ \t]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s); return s }
    {
      key = $1 " " $2; gsub(/,| or /, " ", key)
      meaning = trim($3); sub(/\.$/, "", meaning)
      meaning = tolower(substr(meaning, 1, 1)) substr(meaning, 2)
      printf "%s: %s\n", trim(key), meaning
    }'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
readme_table | normal >"$scratch/README.md"
man_table | normal >"$scratch/cmdwrap.1"
windows_table | normal >"$scratch/windows-readme.txt"
failures=0
rows=$(wc -l <"$scratch/README.md")
if ((rows < 10)); then
  echo "README.md: only $rows rows read from its error table"
  failures=1
fi
for other in cmdwrap.1 windows-readme.txt; do
  if ! diff -u --label README.md --label "$other" "$scratch/README.md" "$scratch/$other"; then
    failures=1
  fi
done
((failures == 0)) || { echo "the error tables differ (- README.md, + the other)"; exit 1; }
echo "the error tables of README.md, doc/cmdwrap.1 and doc/windows-readme.txt agree: $rows rows"
