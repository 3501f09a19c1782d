#!/usr/bin/env bash
# cmdwrap.exe under Wine on a disk that fills up while it writes: for a
# file size limit inside each line of the script, the run reports that line's
# position with error 67, and the file keeps the whole lines before it and
# its closing Ctrl-Z. The limit comes from prlimit, which Wine's writes meet
# as a short write. The limit holds for the run's standard error as well, so
# the report is checked as far as it fits. Arguments: cmdwrap.exe and the
# fixtures folder.
set -u
exe="$1"
fixtures="$2"
if ! command -v wine >/dev/null || ! command -v prlimit >/dev/null; then
  echo "skipped: the test needs wine and prlimit (packages wine and util-linux)"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-full.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp "$fixtures/weekly.sps" "$work/in.sps"
script="$fixtures/weekly.sbs"
cd "$work"
# Writing past the limit must fail, not end the program.
trap '' XFSZ

# Where each line of the script starts, and the end of the last one.
mapfile -t starts < <(LC_ALL=C awk 'BEGIN { at = 0 } { print at; at += length($0) + 1 }' "$script")
lines=$((${#starts[@]} - 1))  # the last record is the closing Ctrl-Z
position() {
  local line=$1
  if ((line == 0)); then echo 25
  elif ((line == 1)); then echo 26
  elif ((line == lines - 2)); then echo 30
  elif ((line == lines - 1)); then echo 31
  else echo 28
  fi
}

failures=0
for ((line = 0; line < lines; ++line)); do
  start=${starts[line]}
  end=${starts[line + 1]}
  for limit in $((start + 1)) $((end - 1)); do
    rm -f out.sbs
    # The C.UTF-8 locale gives Wine the ANSI code page 1252, where each
    # Japanese character of the report shows as "?".
    LC_ALL=C.UTF-8 prlimit --fsize="$limit" wine "$exe" /Iin.sps /Oout.sbs \
      </dev/null >out.txt 2>err.txt
    status=$?
    { head -c "$start" "$script"; printf '\032'; } >expected.sbs
    want="cmdwrap [$(position "$line")?]:???[67]"
    ((limit < ${#want})) && want="${want:0:limit}"
    report="$(head -c "${#want}" err.txt)"
    if [ "$status" -ne 1 ] || [ "$report" != "$want" ] || ! cmp -s out.sbs expected.sbs; then
      echo "limit $limit (line $((line + 1))): status $status, report '$report'," \
           "expected '$want'; file: $(od -c out.sbs | tail -n 3)"
      failures=$((failures + 1))
    fi
  done
done
cmp -s in.sps "$fixtures/weekly.sps" || { echo "the input changed"; failures=$((failures + 1)); }
((failures == 0))
