#!/usr/bin/env bash
# cmdwrap.exe under Wine with few file descriptors (prlimit --nofile), which
# Wine meets as "too many open files" in whatever step runs out: for each
# limit of a range, the old output is either replaced by the whole script
# (and the run says so) or stays byte for byte as it was, with no other file
# left in the folder. An answer the program could not get is never taken as
# "there is no file": nobody else makes a file here, so a report that a
# file of that name appeared meanwhile (24, 58) is a wrong one; nor is a
# folder that could not be looked at taken to hold no second entry of a
# name. Arguments: cmdwrap.exe and the fixtures folder.
set -u
exe="$1"
fixtures="$2"
if ! command -v wine >/dev/null || ! command -v prlimit >/dev/null; then
  echo "skipped: needs wine and prlimit"
  exit 77
fi
# shellcheck source=case_folder.sh
. "$(dirname "$0")/case_folder.sh" open-files
mkdir folder && cd folder || exit 1
cp "$fixtures/weekly.sps" in.sps

# Nobody else makes files here: "another program made a file of that name"
# (24, 58) would be a wrong report.
no_wrong_report() {
  [ "$(head -n 1 "$work/err.txt" | tr -d '\r')" != "cmdwrap [24?]:???[58]" ] ||
    fail "$1: a wrong report: $(tr -d '\r' <"$work/err.txt")"
}

written=0
refused=0
for ((limit = 8; limit <= 40; ++limit)); do
  printf 'old script' >old.sbs
  LC_ALL=C.UTF-8 prlimit --nofile="$limit" wine "$exe" /Iin.sps /Oold.sbs \
    </dev/null >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  if [ "$status" -eq 0 ]; then
    written=$((written + 1))
    cmp -s old.sbs "$fixtures/weekly.sbs" || fail "limit $limit: exit 0 without the script"
  else
    refused=$((refused + 1))
    [ "$(cat old.sbs)" = "old script" ] ||
      fail "limit $limit: status $status, and the old output is now $(od -c old.sbs | head -n 2)"
  fi
  no_wrong_report "limit $limit"
  [ "$(ls)" = "$(printf 'in.sps\nold.sbs')" ] || fail "limit $limit: the folder holds $(ls)"

  # A name two entries answer to is never taken for one of them, however
  # little cmdwrap could look at.
  mkdir two && printf 'upper' >two/OUT.SBS && printf 'mixed' >two/Out.sbs
  LC_ALL=C.UTF-8 prlimit --nofile="$limit" wine "$exe" /Iin.sps '/Otwo\out.sbs' \
    </dev/null >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  if [ "$status" -eq 0 ] || [ "$(cat two/OUT.SBS two/Out.sbs)" != uppermixed ] ||
    [ "$(ls two)" != "$(printf 'OUT.SBS\nOut.sbs')" ]; then
    fail "limit $limit, an ambiguous name: status $status, $(ls two): $(tr -d '\r' <"$work/err.txt")"
  fi
  no_wrong_report "limit $limit, an ambiguous name"
  rm -r two
done
cmp -s in.sps "$fixtures/weekly.sps" || fail "the input changed"
# The range reaches from too few descriptors to enough.
((written > 0)) || fail "no limit of the range let the script be written"
((refused > 0)) || fail "every limit of the range let the script be written"
((failures == 0))
