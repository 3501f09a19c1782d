# Sourced by the shell tests of the Windows build: a work folder of the
# case's own under TMPDIR, made the current folder, with a private tmux
# server; both go when the case ends, and so does the process in $holder, if
# any. fail() counts a failure and goes on.
work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-$1.XXXXXX")"
holder=""
tmux=(tmux -S "$work/tmux.socket")
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  "${tmux[@]}" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
