# Sourced by the shell tests of the Windows build: a work folder of the
# case's own under TMPDIR, made the current folder, with a private tmux
# server; both go when the case ends, and so does the process in $holder, if
# any. fail() counts a failure and goes on.
work="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-$1.XXXXXX")"
holder=""
tmux_servers=1
tmux=(tmux -S "$work/tmux.1.socket")
# A tmux server of its own for the next pane. The one before is told to end;
# it does so a moment later, and a pane started on its socket meanwhile
# would go with it: the new one has a socket of its own.
fresh_tmux() {
  "${tmux[@]}" kill-server >/dev/null 2>&1
  tmux_servers=$((tmux_servers + 1))
  tmux=(tmux -S "$work/tmux.$tmux_servers.socket")
}
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  local socket
  for socket in "$work"/tmux.*.socket; do
    [ -S "$socket" ] && tmux -S "$socket" kill-server >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
