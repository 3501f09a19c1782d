# Readers of the documents' tables, shared by the tests of the documents
# (sourced, not run). Each prints one row a line, its cells separated by
# "|", each cell as plain text in one line.

# markdown_table FILE HEADING: the rows of the first table under the heading
# line HEADING (such as "## Errors"), up to the next heading of that level or
# above; its header row and the row of dashes left out.
markdown_table() {
  awk -v heading="$2" '
    BEGIN { level = heading; sub(/ .*/, "", level) }
    /^#+ / {
      mark = $0; sub(/ .*/, "", mark)
      if ($0 == heading) { inside = 1; header = 1; next }
      if (inside && length(mark) <= length(level)) exit
    }
    !inside { next }
    /^\|/ {
      if (header) { header = 0; next }
      if ($0 ~ /^\|[-| ]+\|$/) next
      row = $0; sub(/^\| */, "", row); sub(/ *\|$/, "", row); gsub(/ *\| */, "|", row)
      print row
      seen = 1
      next
    }
    seen { exit }' "$1"
}

# man_diagnostics FILE: the tagged paragraphs (.TP) of the man page's
# DIAGNOSTICS as "position|error|meaning|causes", the tag being "position
# error", the meaning the text before the paragraph's .br and the causes the
# text after it; the font macros and escapes taken out.
man_diagnostics() {
  awk '
    function words(line, joined,   out, n, i, part) {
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
    function squeeze(text) { gsub(/  +/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text); return text }
    function flush(   n, keys, error, position) {
      if (tag != "") {
        n = split(tag, keys, " ")
        error = keys[n]; position = tag; sub(/ +[^ ]+$/, "", position)
        printf "%s|%s|%s|%s\n", position, error, squeeze(meaning), squeeze(causes)
      }
      tag = ""; meaning = ""; causes = ""; broken = 0
    }
    /^\.SH / { if (inside) flush(); inside = ($0 == ".SH DIAGNOSTICS"); next }
    !inside { next }
    /^\.TP/ { flush(); want_tag = 1; next }
    /^\.br/ { broken = 1; next }
    /^\.(PP|RS|RE|if|ie|el)/ || /^\.\\"/ { flush(); next }
    {
      line = $0
      if (line ~ /^\.(B|I) /) line = words(substr(line, 4), 0)
      else if (line ~ /^\.(BR|RB|BI|IB|IR|RI) /) line = words(substr(line, 5), 1)
      line = plain(line)
      if (want_tag) { tag = line; want_tag = 0 }
      else if (tag != "" && broken) causes = causes " " line
      else if (tag != "") meaning = meaning " " line
    }
    END { if (inside) flush() }' "$1"
}

# text_table FILE HEADING: the rows of a plain-text guide's error table, under
# the line that starts with HEADING (its column titles), past the line of
# dashes, up to an empty line, as "position|error|meaning|what to do". A
# row's first line starts at the left with the position and the error, the
# rest is indented; what to do starts with "->" on a line of its own.
text_table() {
  awk -v heading="$2" '
    function squeeze(text) { gsub(/  +/, " ", text); sub(/^ /, "", text); sub(/ $/, "", text); return text }
    function flush() {
      if (position != "") printf "%s|%s|%s|%s\n", position, error, squeeze(meaning), squeeze(todo)
      position = ""; meaning = ""; todo = ""; doing = 0
    }
    { sub(/\r$/, "") }
    index($0, heading) == 1 { inside = 1; next }
    !inside { next }
    /^-+ +-+/ { started = 1; next }
    !started { next }
    /^ *$/ { flush(); exit }
    /^ / {
      text = $0; sub(/^ +/, "", text)
      if (text ~ /^->/) { doing = 1; sub(/^-> */, "", text) }
      if (doing) todo = todo " " text; else meaning = meaning " " text
      next
    }
    {
      # The position and the error: one word or two joined by ", " each.
      flush()
      match($0, /^[^ ,]+(, [^ ,]+)? +/)
      position = squeeze(substr($0, 1, RLENGTH)); rest = substr($0, RLENGTH + 1)
      match(rest, /^[0-9]+(, [0-9]+)? +/)
      error = squeeze(substr(rest, 1, RLENGTH)); meaning = substr(rest, RLENGTH + 1)
    }
    END { flush() }' "$1"
}
