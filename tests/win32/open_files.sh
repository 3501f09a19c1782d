#!/usr/bin/env bash
# cmdwrap.exe under Wine with few file descriptors (prlimit --nofile), which
# Wine meets as "too many open files" in whatever step runs out: for each
# limit of a range, the old output is either replaced by the whole script
# (and the run says so) or stays byte for byte as it was, with no other file
# left in the folder. An answer the program could not get is never taken as
# "there is no file": nobody else makes a file here, so a report that a
# file of that name appeared meanwhile (24, 58) is a wrong one. Arguments:
# cmdwrap.exe and the fixtures folder.
set -u
exe="$1"
fixtures="$2"
if ! command -v wine >/dev/null || ! command -v prlimit >/dev/null; then
  echo "skipped: needs wine and prlimit"
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-open-files.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder" && cd "$work/folder" || exit 1
cp "$fixtures/weekly.sps" in.sps

failures=0
written=0
refused=0
for ((limit = 8; limit <= 40; ++limit)); do
  printf 'old script' >old.sbs
  LC_ALL=C.UTF-8 prlimit --nofile="$limit" wine "$exe" /Iin.sps /Oold.sbs \
    </dev/null >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  report="$(head -n 1 "$work/err.txt" | tr -d '\r')"
  if [ "$status" -eq 0 ]; then
    written=$((written + 1))
    cmp -s old.sbs "$fixtures/weekly.sbs" || { echo "limit $limit: exit 0 without the script"; failures=$((failures + 1)); }
  else
    refused=$((refused + 1))
    [ "$(cat old.sbs)" = "old script" ] ||
      { echo "limit $limit: status $status, and the old output is now: $(od -c old.sbs | head -n 2)"; failures=$((failures + 1)); }
  fi
  if [ "$report" = "cmdwrap [24?]:???[58]" ]; then
    echo "limit $limit: a wrong report: $(tr -d '\r' <"$work/err.txt")"
    failures=$((failures + 1))
  fi
  [ "$(ls)" = "$(printf 'in.sps\nold.sbs')" ] ||
    { echo "limit $limit: the folder holds $(ls | tr '\n' ' ')"; failures=$((failures + 1)); }
done
cmp -s in.sps "$fixtures/weekly.sps" || { echo "the input changed"; failures=$((failures + 1)); }
# The range reaches from too few descriptors to enough.
((written > 0)) || { echo "no limit of the range let the script be written"; failures=$((failures + 1)); }
((refused > 0)) || { echo "every limit of the range let the script be written"; failures=$((failures + 1)); }
((failures == 0))
