#!/usr/bin/env bash
# cmdwrap.exe on a desktop: Wine with an X server of its own (Xvfb), the
# clipboard reached from the X side with xclip, and the message box closed
# with xdotool. Usage:
#   desktop.sh setup STATE HELPER      starts Xvfb and a Wine prefix of its own,
#                                      its desktop kept up by HELPER (the
#                                      tests' desktop_helper.exe)
#   desktop.sh cleanup STATE           stops them and removes the prefix
#   desktop.sh CASE STATE EXE FIXTURES HELPER
# HELPER is clipboard_helper.exe, another program on the clipboard. The cases:
#   clipboard-932   the clipboard both ways on a Japanese system (ANSI code
#                   page 932, from a generated ja_JP.UTF-8 locale)
#   clipboard-1252  the same where the ANSI code page is 1252: only the
#                   Unicode text keeps the Japanese characters
#   message-box     an empty clipboard in a console (a tmux pane): the
#                   system's message box, closed with Return or with Ctrl+C;
#                   without a console the text goes to standard error
#   slow-owner      the clipboard's owner keeps the writer waiting longer
#                   than the program's time limit once it has begun: the
#                   write is finished, and the run ends with success
#   slow-renderer   an owner that renders its text late (delayed rendering)
#                   and does not answer: the read is given up at the limit
#   slow-renderer-ctrl-c  the same, and a Ctrl+C ends the wait at once
#   held-open       another program holds the clipboard open when the
#                   program comes to write it, and closes it a moment later
# Wine wants its desktop process started with DISPLAY set, so the prefix is
# made afresh with it. Wine would close that desktop, and drop what its
# clipboard holds, a moment after each run: desktop_helper.exe keeps it up from the
# setup to the cleanup. Wine and X learn of each other's clipboard each by
# itself, a moment later: every check waits until the other side sees the
# text. Wine exports CR LF as LF to X and turns LF into CR LF on the way in.
set -u
[ -n "${DESKTOP_TRACE:-}" ] && set -x
case="$1"
state="$2"
# shellcheck source=wine_server.sh
. "$(dirname "$0")/wine_server.sh"
unset TMPDIR

skip() {
  echo "skipped: $*"
  exit 77
}

if [ "$case" = setup ]; then
  rm -rf "$state"
  mkdir -p "$state"
  for tool in wine Xvfb xclip; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed" >"$state/missing"
      skip "$tool is not installed"
    fi
  done
  if [ -z "$wine_server" ]; then
    echo "Wine's wineserver is not installed" >"$state/missing"
    skip "Wine's wineserver is not installed"
  fi
  # A display number of its own, told by Xvfb. Clients reach it by its
  # abstract socket alone, so that it makes no /tmp/.X11-unix to stay behind.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nolisten unix 3>"$state/display" \
    </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  for ((i = 0; i < 100; ++i)); do
    [ -s "$state/display" ] && break
    sleep 0.1
  done
  if ! [ -s "$state/display" ]; then
    echo "Xvfb did not start: $(cat "$state/xvfb.log")"
    exit 1
  fi
  prefix="$(mktemp -d "${TMPDIR:-/tmp}/cmdwrap-desktop.XXXXXX")"
  {
    echo "export DISPLAY=:$(head -n 1 "$state/display")"
    echo "export WINEPREFIX='$prefix/prefix' WINEDEBUG=-all WINEARCH=win64"
    echo "desktop_helper='$3'"
  } >"$state/env"
  # shellcheck disable=SC1091
  . "$state/env"
  mkdir -p "$WINEPREFIX"
  wine_server_start "$state/server"
  if ! wineboot --init </dev/null >"$state/wineboot.log" 2>&1; then
    echo "wineboot --init failed: $(cat "$state/wineboot.log")"
    exit 1
  fi
  wine_keep_desktop "$3" "$state/keeper.log" || exit 1
  # A Japanese system's ANSI code page, when the locale can be made.
  mkdir -p "$state/locales"
  if command -v localedef >/dev/null &&
    localedef -i ja_JP -f UTF-8 "$state/locales/ja_JP.UTF-8" >/dev/null 2>&1; then
    :
  else
    rm -rf "$state/locales"
  fi
  exit 0
fi

if [ "$case" = cleanup ]; then
  if [ -f "$state/env" ]; then
    # shellcheck disable=SC1091
    . "$state/env"
    wine_server_stop "$state/server"
    rm -rf "$(dirname "$WINEPREFIX")"
  fi
  [ -f "$state/xvfb.pid" ] && kill "$(cat "$state/xvfb.pid")" 2>/dev/null
  rm -rf "$state"
  exit 0
fi

exe="$3"
fixtures="$4"
helper="${5:-}"
[ -f "$state/missing" ] && skip "$(cat "$state/missing")"
[ -f "$state/env" ] || skip "the desktop was not set up"
# shellcheck disable=SC1091
. "$state/env"

# shellcheck source=case_folder.sh
. "$(dirname "$0")/case_folder.sh" desktop-case
# The output holds code page 932: grep it byte by byte.
g() { LC_ALL=C grep "$@"; }

locale=(LANG=C.UTF-8)

# Runs cmdwrap.exe without a console: output to files, the status in $status.
run() {
  env "${locale[@]}" wine "$exe" "$@" </dev/null >out.txt 2>err.txt
  status=$?
}

# The clipboard's text as X has it, read at once.
clip() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# Puts the bytes of `file` on the clipboard from the X side, as `target`,
# and waits until Windows programs see them there (for a target that is not
# text: until they see no text).
hold() {
  local file="$1" target="${2:-UTF8_STRING}" deadline=$((SECONDS + 60)) seen
  release
  xclip -quiet -i -selection clipboard -t "$target" <"$file" >/dev/null 2>&1 &
  holder=$!
  tr -d '\r' <"$file" >held.txt
  while ((SECONDS < deadline)); do
    seen=0
    env "${locale[@]}" wine "$desktop_helper" clipboard </dev/null >seen.txt 2>/dev/null || seen=$?
    tr -d '\r' <seen.txt >seen-x.txt
    if [ "$target" = UTF8_STRING ]; then
      cmp -s seen-x.txt held.txt && return
    else
      ((seen == 3)) && return
    fi
    sleep 0.1
  done
  fail "Wine did not see what xclip put on the clipboard within a minute"
}
release() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  holder=""
}

# The clipboard as Windows programs see it (X sees a change later), against
# the file `expected`.
shown() {
  wine "$helper" show </dev/null 2>/dev/null | tr -d '\r' >shown.txt
  cmp -s shown.txt "$1" ||
    fail "$2: the clipboard holds $(od -c shown.txt | head -n 3), not $(od -c "$1" | head -n 3)"
}

# Starts cmdwrap.exe with the arguments in a console (a tmux pane of a
# fresh server); its exit status goes to the file "status", and the pane
# stays. pane shows what it shows.
start_in_pane() {
  fresh_tmux
  rm -f status
  local command="cd '$work' && env LANG=C.UTF-8 WINEDEBUG=-all wine '$exe' $*;"
  command+=" echo \$? >'$work/status.tmp'; mv '$work/status.tmp' '$work/status'; sleep 600"
  "${tmux[@]}" new-session -d -s cmdwrap -x 80 -y 24 "$command" </dev/null >/dev/null 2>&1
}
pane() { "${tmux[@]}" capture-pane -t cmdwrap -p 2>/dev/null; }

# Waits until the file `name` exists, which the helper makes.
wait_for() {
  local name="$1"
  for ((i = 0; i < 600; ++i)); do
    [ -e "$name" ] && return 0
    sleep 0.1
  done
  fail "the helper did not say $name"
  return 1
}

# Starts clipboard_helper.exe in `mode` and waits until it is ready.
start_helper() {
  release
  rm -f ready asked go answered released
  wine "$helper" "$1" </dev/null >/dev/null 2>&1 &
  holder=$!
  wait_for ready
}

# The script of command lines whose literals are the arguments, with CR LF.
script_of() {
  printf 'Sub macrocompile()\r\nDim strCommand As String\r\n'
  local literal
  for literal in "$@"; do printf 'strCommand = strCommand + "%s" &vbCrLf\r\n' "$literal"; done
  printf 'objSpssApp.ExecuteCommands strCommand , False\r\nEnd Sub\r\n'
}

# Checks the clipboard against `expected` (CR LF as X gets it: LF), once X
# has it: Wine hands it over a moment after the program has ended.
check_clip() {
  local what="$1" expected="$2" deadline=$((SECONDS + 60))
  tr -d '\r' <"$expected" >expected-x.txt
  until clip >clip.txt && cmp -s clip.txt expected-x.txt; do
    if ((SECONDS >= deadline)); then
      fail "$what: the clipboard holds $(od -c clip.txt | head -n 4), not $(od -c expected-x.txt | head -n 4)"
      return
    fi
    sleep 0.1
  done
}

# 入力元:クリップボード and 出力先:クリップボード in code page 932.
from_clipboard=$'\x93\xfc\x97\xcd\x8c\xb3:\x83N\x83\x8a\x83b\x83v\x83{\x81[\x83h'
to_clipboard=$'\x8fo\x97\xcd\x90\xe6:\x83N\x83\x8a\x83b\x83v\x83{\x81[\x83h'

clipboard_case() {
  local acp="$1"
  # A file to the clipboard: the typical script, and Japanese syntax.
  cp "$fixtures/weekly.sps" weekly.sps
  run /Iweekly.sps
  [ "$status" = 0 ] || fail "file to clipboard: status $status: $(cat err.txt)"
  head -c -1 "$fixtures/weekly.sbs" >weekly.txt  # without its closing Ctrl-Z
  check_clip "file to clipboard" weekly.txt
  if [ "$acp" = 932 ]; then
    # The status lines come in the ANSI code page, here cmdwrap's own.
    g -qF "$to_clipboard" out.txt || fail "the lines are not in code page 932: $(od -c out.txt | head)"
  else
    g -qF "$to_clipboard" out.txt && fail "the lines are in code page 932, not 1252"
  fi

  printf 'FREQ \x93\xfa\x96{\x8c\xea "\xb6\xc5".\r\n' >japanese.sps  # FREQ 日本語 "ｶﾅ".
  run /Ijapanese.sps
  [ "$status" = 0 ] || fail "Japanese to clipboard: status $status: $(cat err.txt)"
  script_of 'FREQ 日本語 ""ｶﾅ"".' >expected.txt
  check_clip "Japanese to the clipboard" expected.txt

  # A syntax file in UTF-8 goes as the same UTF-8, whatever code page 932
  # would make of its bytes.
  printf 'TITLE "caf\xc3\xa9 \xe2\x82\xac".\r\n' >utf8.sps
  run /Iutf8.sps
  [ "$status" = 0 ] || fail "UTF-8 to clipboard: status $status: $(cat err.txt)"
  script_of 'TITLE ""café €"".' >expected.txt
  check_clip "a UTF-8 syntax file" expected.txt

  # The hard rows of a syntax file's encoding: short texts that both
  # readings can hold reach the clipboard as written, a byte order mark
  # does not, and a text that reads as well both ways is refused.
  hard_row() {
    local what="$1" bytes="$2" literal="$3"
    printf '%s\r\n' "$bytes" >row.sps
    run /Irow.sps
    [ "$status" = 0 ] || fail "$what: status $status: $(cat err.txt)"
    script_of "$literal" >expected.txt
    check_clip "$what" expected.txt
  }
  hard_row "short Japanese in UTF-8" 'TITLE "秘書室".' 'TITLE ""秘書室"".'
  hard_row "katakana in UTF-8" 'TITLE "アイニク".' 'TITLE ""アイニク"".'
  hard_row "Cyrillic in UTF-8" 'TITLE "победа".' 'TITLE ""победа"".'
  hard_row "Vietnamese in UTF-8" 'VALUE LABELS q1 1 "người" 2 "Việt Nam".' \
    'VALUE LABELS q1 1 ""người"" 2 ""Việt Nam"".'
  hard_row "half-width katakana in code page 932" $'TITLE "\xc3\xde\xb0\xc0".' 'TITLE ""ﾃﾞｰﾀ"".'
  hard_row "half-width katakana that are UTF-8 too" $'VALUE LABELS q1 1 "\xca\xb2" 2 "\xb2\xb2\xb4".' \
    'VALUE LABELS q1 1 ""ﾊｲ"" 2 ""ｲｲｴ"".'
  hard_row "a byte order mark" $'\xef\xbb\xbfTITLE "ﾊｲ".' 'TITLE ""ﾊｲ"".'
  printf 'left alone\n' >alone.txt
  hold alone.txt
  printf 'TITLE "о".\r\n' >row.sps  # one Cyrillic letter, or ﾐｾ
  run /Irow.sps
  [ "$status" = 1 ] || fail "undecided: status $status: $(cat out.txt err.txt)"
  g -q '^cmdwrap \[170.*\[461\]' err.txt || fail "undecided: the report is $(cat err.txt)"
  g -qF 'CMDWRAP_TEXT' err.txt || fail "undecided: the report does not say how to choose: $(cat err.txt)"
  check_clip "undecided: the clipboard" alone.txt
  release

  # The clipboard to a file: the text as code page 932, byte for byte.
  printf 'FREQ 日本語 ｶﾅ.\r\nTITLE "週次".\r\n' >syntax.txt
  hold syntax.txt
  rm -f out.sbs
  run /Oout.sbs
  [ "$status" = 0 ] || fail "clipboard to file: status $status: $(cat err.txt)"
  { script_of $'FREQ \x93\xfa\x96{\x8c\xea \xb6\xc5.' $'TITLE ""\x8fT\x8e\x9f"".'
    printf '\032'; } >expected.sbs
  cmp -s out.sbs expected.sbs ||
    fail "clipboard to file: $(od -c out.sbs | head -n 12)"
  if [ "$acp" = 932 ]; then
    g -qF "$from_clipboard" out.txt || fail "the lines are not in code page 932"
  fi

  # Both ways: the script replaces the syntax.
  run
  [ "$status" = 0 ] || fail "clipboard to clipboard: status $status: $(cat err.txt)"
  release
  script_of 'FREQ 日本語 ｶﾅ.' 'TITLE ""週次"".' >expected.txt
  check_clip "clipboard to clipboard" expected.txt

  # Half-width katakana, whose code-page-932 bytes are often UTF-8 too,
  # come back as they were copied.
  printf 'VALUE LABELS q1 1 "ﾊｲ" 2 "ﾅｼ".\r\n' >kana.txt
  hold kana.txt
  run
  [ "$status" = 0 ] || fail "katakana: status $status: $(cat err.txt)"
  release
  script_of 'VALUE LABELS q1 1 ""ﾊｲ"" 2 ""ﾅｼ"".' >expected.txt
  check_clip "half-width katakana, clipboard to clipboard" expected.txt

  # Text code page 932 cannot hold: 150, 460, naming the character, and
  # nothing written.
  printf 'TITLE "café".\r\n' >cafe.txt
  hold cafe.txt
  rm -f out.sbs
  run /Oout.sbs
  [ "$status" = 1 ] ||
    fail "unconvertible: status $status: $(cat out.txt err.txt)"
  g -q '^cmdwrap \[150.*\[460\]' err.txt || fail "unconvertible: the report is $(cat err.txt)"
  g -qF 'U+00E9' err.txt || fail "unconvertible: the character is not named: $(cat err.txt)"
  [ -e out.sbs ] && fail "unconvertible: out.sbs was made"
  release
}

case "$case" in
  clipboard-932)
    [ -d "$state/locales" ] || skip "no Japanese locale could be made here (localedef from the package locales makes ja_JP.UTF-8)"
    locale=(LOCPATH="$state/locales" LANG=ja_JP.UTF-8)
    clipboard_case 932
    ;;

  clipboard-1252)
    clipboard_case 1252
    ;;

  message-box)
    command -v xdotool >/dev/null || skip "xdotool is not installed"
    command -v tmux >/dev/null || skip "tmux is not installed"
    # A clipboard with an image and no text.
    printf '\x89PNG\r\n\x1a\n' >image.png
    hold image.png image/png
    box() { xdotool search --name '^scripts' 2>/dev/null; }

    # Without a console: the text on standard error, no box, no wait.
    run /Oout.sbs
    [ "$status" = 1 ] || fail "without a console: status $status"
    g -q '^scripts' err.txt || fail "without a console: standard error holds $(cat err.txt)"
    [ -n "$(box)" ] && fail "without a console a box was shown"

    # In a console: the system's box over the console window.
    for close in Return C-c; do
      rm -f out.sbs
      start_in_pane /Oout.sbs
      window=""
      for ((i = 0; i < 1200; ++i)); do
        window="$(box)" && [ -n "$window" ] && break
        [ -e status ] && break
        sleep 0.1
      done
      if [ -z "$window" ]; then
        fail "no message box ($close); status $(cat status 2>/dev/null); the console shows:" \
          "$(pane | grep -v '^$');" \
          "the windows are: $(xdotool search --name '.' getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')"
        continue
      fi
      [ "$(xdotool getwindowname "$window")" = "scriptsに替える" ] ||
        fail "the box's caption is $(xdotool getwindowname "$window")"
      # The key is lost when it comes before the box has the focus: again
      # every second until the program is done.
      for ((i = 0; i < 300; ++i)); do
        if ((i % 10 == 0)); then
          if [ "$close" = Return ]; then
            xdotool key Return
          else
            "${tmux[@]}" send-keys -t cmdwrap C-c  # Ctrl+C in the console closes it too
          fi
        fi
        [ -e status ] && break
        sleep 0.1
      done
      [ "$(cat status 2>/dev/null)" = 1 ] || fail "after $close: status $(cat status 2>/dev/null)"
      [ -n "$(box)" ] && fail "the box is still there after $close"
      [ -e out.sbs ] && fail "out.sbs was made"
    done
    release
    ;;

  slow-owner)
    command -v tmux >/dev/null || skip "needs tmux"
    printf 'FREQ x.\r\n' >in.sps
    script_of 'FREQ x.' | tr -d '\r' >script.txt
    start_helper slow-owner || exit 1
    # The write has begun to empty the clipboard when the owner is asked:
    # it is finished however long the owner takes, and the run then ends
    # with success, in a console too, and the clipboard holds the script.
    start_in_pane /Iin.sps
    wait_for asked || exit 1
    touch go
    wait_for answered || exit 1
    wait_for status || exit 1
    [ "$(cat status)" = 0 ] || fail "status $(cat status): $(pane)"
    shown script.txt "after the owner answered"
    release
    ;;

  slow-renderer)
    # An owner that gives its text late (delayed rendering) and does not
    # answer: the read is given up at the time limit, with 150 and 521 and
    # status 1, the old output as it was; the owner is still asked.
    printf 'FREQ old.\r\n\032' >old.sbs
    cp old.sbs out.sbs
    start_helper slow-renderer || exit 1
    env "${locale[@]}" timeout 60 wine "$exe" /Oout.sbs </dev/null >out.txt 2>err.txt
    status=$?
    [ -e asked ] || fail "the owner was not asked for its text"
    [ -e answered ] && fail "the owner answered: the test did not keep it waiting"
    ((status == 124)) && fail "the run was still waiting for the owner after a minute"
    [ "$status" = 1 ] || fail "status $status: $(cat out.txt err.txt)"
    g -q '^cmdwrap \[150.*\[521\]' err.txt || fail "the report is $(cat err.txt)"
    g -q 'did not answer within' err.txt || fail "the reason is $(cat err.txt)"
    cmp -s out.sbs old.sbs || fail "the old output changed: $(od -c out.sbs | head -n 3)"
    touch go
    release
    ;;

  slow-renderer-ctrl-c)
    command -v tmux >/dev/null || skip "needs tmux"
    # The same owner, and a Ctrl+C while the run waits for it: the wait ends
    # at once with the pause notice, never the time limit's report, and a
    # letter then ends the run with 130.
    start_helper slow-renderer || exit 1
    start_in_pane /Oout.sbs
    wait_for asked || exit 1
    "${tmux[@]}" send-keys -t cmdwrap C-c
    for ((i = 0; i < 600; ++i)); do
      pane | g -q 'cmdwrap\[' && break
      pane | g -q '^cmdwrap \[' && break
      [ -e status ] && break
      sleep 0.1
    done
    pane | g -q '^cmdwrap \[150' && fail "the Ctrl+C did not end the wait: the time limit's report came: $(pane)"
    if pane | g -q 'cmdwrap\['; then
      "${tmux[@]}" send-keys -t cmdwrap x
      wait_for status || exit 1
      [ "$(cat status)" = 130 ] || fail "after the notice: status $(cat status): $(pane)"
    else
      fail "no pause notice after the Ctrl+C (status $(cat status 2>/dev/null)): $(pane)"
    fi
    [ -e answered ] && fail "the owner answered: the test did not keep it waiting"
    [ -e out.sbs ] && fail "out.sbs was made"
    touch go
    release
    ;;

  held-open)
    printf 'FREQ x.\r\n' >in.sps
    script_of 'FREQ x.' >expected.txt
    start_helper hold-open || exit 1
    run /Iin.sps
    [ "$status" = 0 ] || fail "status $status: $(cat err.txt)"
    [ -e released ] || fail "the helper did not hold the clipboard open"
    check_clip "written once the clipboard was free" expected.txt
    release
    ;;

  *)
    echo "unknown case $case"
    exit 2
    ;;
esac
((failures == 0))
