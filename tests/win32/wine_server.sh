# Sourced by tools/windows.sh and desktop.sh: Wine's server for the prefix in
# WINEPREFIX, started and stopped without leaving anything behind.
#
# Wine 10 as Debian 13 builds it aborts its server when TMPDIR is set, so
# Wine always runs without it; its server then keeps its socket folder in
# /tmp, named by the prefix's device and inode: server-DEV-INODE in
# /tmp/.wine-UID (Wine's own builds) or in a /tmp/wine-XXXXXX of its own
# (Debian's). wine_server_stop removes that folder, and the folder around it
# when it was not there before. Newer Wine packages (sid's) no longer put
# wineserver on the PATH.

wine_server=$(command -v wineserver ||
  for candidate in /usr/lib/x86_64-linux-gnu/wine/wineserver /usr/lib/wine/wineserver; do
    [ -x "$candidate" ] && echo "$candidate" && break
  done) || wine_server=""

# The socket folders' parents that are there already: not ours to remove.
wine_folders_before() { ls -d /tmp/.wine-"$(id -u)" /tmp/wine-?????? 2>/dev/null || true; }

# wine_server_start STATE_FILE: starts a lasting server for WINEPREFIX, and
# notes in STATE_FILE what wine_server_stop needs.
wine_server_start() {
  local state="$1"
  {
    printf 'server-%x-%x\n' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")"
    wine_folders_before
  } >"$state"
  env -u TMPDIR "$wine_server" -p </dev/null >/dev/null 2>&1
}

# wine_server_stop STATE_FILE: stops the server and every Wine process of the
# prefix, and removes the server's socket folder.
wine_server_stop() {
  local state="$1" folder parent
  [ -f "$state" ] || return 0
  env -u TMPDIR "$wine_server" -k </dev/null >/dev/null 2>&1
  env -u TMPDIR "$wine_server" -w </dev/null >/dev/null 2>&1
  folder=$(head -n 1 "$state")
  for parent in /tmp/.wine-"$(id -u)" /tmp/wine-??????; do
    [ -d "$parent/$folder" ] || continue
    rm -rf "${parent:?}/$folder"
    grep -qxF "$parent" "$state" || rmdir "$parent" 2>/dev/null
  done
  rm -f "$state"
  return 0
}

# wine_keep_desktop HELPER LOG: runs `HELPER keep` (desktop_helper.exe, built
# with the tests) in the background and waits until it says it is ready, up
# to two minutes. It ends with the server.
wine_keep_desktop() {
  local helper="$1" log="$2"
  env -u TMPDIR wine "$helper" keep </dev/null >"$log" 2>&1 &
  for ((i = 0; i < 1200; ++i)); do
    grep -q '^ready' "$log" 2>/dev/null && return 0
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  echo "Wine's desktop did not come up: $(cat "$log")" >&2
  return 1
}
