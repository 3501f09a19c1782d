#!/usr/bin/env bash
# cmdwrap.exe under Wine reading an input whose reads fail, as on a disk or
# a network share that fails: a FUSE file system of the tests
# (failing_reads_fs.c, built here with the host's C compiler) mounted in the
# case's folder, which Wine reaches through its drive Z:. A read that fails,
# through the mapped view or not, is a read error (92 or 94 with 57), with
# the system's reason, status 1 and the old output as it was; a file that
# gives fewer bytes than its size is never taken for a whole one.
# Arguments: cmdwrap.exe and the fixtures folder.
set -u
exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
skip() {
  echo "skipped: $*"
  exit 77
}
command -v wine >/dev/null || skip "the test needs Wine"
command -v cc >/dev/null || skip "the test needs a C compiler (package gcc) to build its file system"
command -v fusermount3 >/dev/null && pkg-config --exists fuse3 2>/dev/null ||
  skip "the test needs FUSE 3 (packages fuse3 and libfuse3-dev)"
[ -r /dev/fuse ] && [ -w /dev/fuse ] ||
  skip "FUSE cannot be used here (no /dev/fuse, or no access to it: a container without it, or a user who may not mount)"

work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-unreadable.XXXXXX")"
fs=""
cleanup() {
  if [ -n "$fs" ]; then
    fusermount3 -u "$work/mnt" 2>/dev/null
    wait "$fs" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
# shellcheck disable=SC2046
cc -std=gnu11 -O1 -o failing_reads_fs "$here/failing_reads_fs.c" $(pkg-config --cflags --libs fuse3) ||
  { echo "FAILED: the test's file system does not build"; exit 1; }
mkdir mnt
./failing_reads_fs mnt -f -s -o ro >fs.log 2>&1 &
fs=$!
for ((i = 0; i < 100; ++i)); do
  [ -e mnt/after.sps ] && break
  kill -0 "$fs" 2>/dev/null || skip "FUSE could not mount here: $(cat fs.log)"
  sleep 0.1
done
[ -e mnt/after.sps ] || skip "the FUSE file system did not come up: $(cat fs.log)"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
old=$'FREQ old.\r\n\x1a'
line_bytes=10  # "FREQ v1.\r\n"
for name in after at-once short; do
  printf '%s' "$old" >old.sbs
  LC_ALL=C.UTF-8 wine "$exe" "/Imnt/$name.sps" /Oold.sbs </dev/null >out.txt 2>err.txt
  status=$?
  report="$(LC_ALL=C grep -m 1 '^cmdwrap \[' err.txt | tr -d '\r')"
  if [ "$name" = short ] && [ "$status" = 0 ]; then
    # The system told its size once the file system had given what it has:
    # then the script holds every line of it, and no more.
    size=$(stat -c %s "mnt/$name.sps")
    lines=$(LC_ALL=C grep -c 'strCommand + "FREQ' old.sbs)
    ((lines == (size + line_bytes - 1) / line_bytes)) ||
      fail "$name: status 0 with $lines lines for a file of $size bytes"
    continue
  fi
  [ "$status" = 1 ] || fail "$name: status $status, not 1: $(cat err.txt)"
  case "$name:$report" in
    short:"cmdwrap [9"[24]"?]:???[62]" | *:"cmdwrap [9"[24]"?]:???[57]") ;;
    *) fail "$name: the report is '$report', not a read error: $(cat err.txt)" ;;
  esac
  # The system's reason for the failed read (EIO: "Not ready" under Wine).
  [ "$name" = short ] || LC_ALL=C grep -q "$name.sps: [A-Z]" err.txt ||
    fail "$name: no reason in $(cat err.txt)"
  [ "$(cat old.sbs)" = "$old" ] || fail "$name: the old output changed: $(od -c old.sbs | head -n 3)"
done
((failures == 0))
