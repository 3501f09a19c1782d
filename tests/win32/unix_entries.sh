#!/usr/bin/env bash
# cmdwrap.exe under Wine with entries that only the Unix side can make.
# Names that several entries answer to apart from case: Windows keeps such
# entries apart only in a case-sensitive folder, while Wine shows the Unix
# folder as it is. Such a name is refused before anything is read or
# replaced (as the output at 21, as the input at 90, each with error 55),
# and the report names the entries; one entry of the name works as ever.
# Symbolic links as the old output: a link is replaced itself, never its
# target, and one that leads to a folder is refused like a folder. A socket
# or a FIFO is refused like a device: as the input at 90 with 75, as the old
# output at 21 with 63.
# Arguments: cmdwrap.exe and the fixtures folder.
set -u
exe="$1"
fixtures="$2"
if ! command -v wine >/dev/null; then
  echo "skipped: needs wine"
  exit 77
fi
# shellcheck source=case_folder.sh
. "$(dirname "$0")/case_folder.sh" unix-entries
mkdir folder && cd folder || exit 1

# Runs cmdwrap.exe with `arguments`; the C.UTF-8 locale gives Wine the ANSI
# code page 1252, where each Japanese character of the report shows as "?".
run() {
  LC_ALL=C.UTF-8 wine "$exe" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"
  status=$?
  report="$(head -n 1 "$work/err.txt" | tr -d '\r')"
  reason="$(sed -n 2p "$work/err.txt" | tr -d '\r')"
}

# The folder's entries with their contents, to see that nothing changed.
state() { for entry in *; do printf '%s:' "$entry"; [ -f "$entry" ] && cat "$entry"; echo; done; }

# Runs cmdwrap.exe with the arguments after the first five and expects the
# name `name` refused as ambiguous at `position`, with a report that names
# the entries `first` and `second`, and the folder as it was.
expect_ambiguous() {
  local what="$1" position="$2" name="$3" first="$4" second="$5" before
  shift 5
  before="$(state)"
  run "$@"
  [ "$status" -eq 1 ] || fail "$what: status $status"
  [ "$report" = "cmdwrap [$position?]:???[55]" ] || fail "$what: report '$report'"
  case "$reason" in
    "$name: "*"$first"*"$second"* | "$name: "*"$second"*"$first"*) ;;
    *) fail "$what: the reason '$reason' does not name both entries" ;;
  esac
  [ "$(state)" = "$before" ] || fail "$what: the folder changed: $(state)"
}

# An ambiguous name as the output: a file and a file, a folder and a file.
for second in file folder; do
  rm -rf ./*
  cp "$fixtures/weekly.sps" in.sps
  printf 'upper' >OUT.SBS
  if [ "$second" = file ]; then printf 'mixed' >Out.sbs; else mkdir Out.sbs; fi
  expect_ambiguous "output beside a $second" 21 out.sbs OUT.SBS Out.sbs /Iin.sps /Oout.sbs
done

# An ambiguous name as the input.
rm -rf ./*
printf 'FREQ a.\r\n' >Data.sps
printf 'FREQ b.\r\n' >DATA.SPS
expect_ambiguous input 90 data.sps Data.sps DATA.SPS /Idata.sps /Onew.sbs

# One entry of each name: found whatever its case, and replaced under its
# own name.
rm -rf ./*
cp "$fixtures/weekly.sps" Weekly.SPS
printf 'old' >WEEKLY.SBS
run /Iweekly.sps /Oweekly.sbs
[ "$status" -eq 0 ] || fail "one entry each: status $status, $(cat "$work/err.txt")"
cmp -s WEEKLY.SBS "$fixtures/weekly.sbs" || fail "one entry each: WEEKLY.SBS is not the script"
[ "$(ls)" = "$(printf 'WEEKLY.SBS\nWeekly.SPS')" ] || fail "one entry each: $(ls)"

# Symbolic links as the old output.
rm -rf ./*
cp "$fixtures/weekly.sps" in.sps
printf 'target' >target.sbs
mkdir folder
ln -s target.sbs link.sbs
ln -s nowhere.sbs dangling.sbs
ln -s folder folderlink.sbs
for link in link.sbs dangling.sbs; do
  run /Iin.sps "/O$link"
  [ "$status" -eq 0 ] || fail "$link: status $status, $(cat "$work/err.txt")"
  { [ -f "$link" ] && [ ! -L "$link" ] && cmp -s "$link" "$fixtures/weekly.sbs"; } ||
    fail "$link: not replaced by the script itself: $(ls -l "$link")"
done
[ "$(cat target.sbs)" = target ] || fail "the link's target changed"
[ ! -e nowhere.sbs ] || fail "a file was made where the dangling link led"
run /Iin.sps /Ofolderlink.sbs
[ "$report" = "cmdwrap [21?]:???[63]" ] || fail "a link to a folder: report '$report'"
[ -L folderlink.sbs ] || fail "a link to a folder was replaced"
[ "$(ls)" = "$(printf 'dangling.sbs\nfolder\nfolderlink.sbs\nin.sps\nlink.sbs\ntarget.sbs')" ] ||
  fail "links: the folder holds $(ls)"

# A socket and a FIFO, as the input and as the old output.
rm -rf ./*
cp "$fixtures/weekly.sps" in.sps
mkfifo fifo.sps fifo.sbs
perl -MIO::Socket::UNIX -e 'for (@ARGV) { IO::Socket::UNIX->new(Local => $_, Listen => 1) or die "$_: $!" }' \
  socket.sps socket.sbs
before="$(ls -l)"
for special in fifo socket; do
  run "/I$special.sps" /Onew.sbs
  [ "$report" = "cmdwrap [90?]:???[75]" ] || fail "a $special as the input: report '$report'"
  run /Iin.sps "/O$special.sbs"
  [ "$report" = "cmdwrap [21?]:???[63]" ] || fail "a $special as the old output: report '$report'"
done
[ "$(ls -l)" = "$before" ] || fail "special files: the folder changed: $(ls -l)"

((failures == 0))
