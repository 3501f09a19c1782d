#!/usr/bin/env bash
# cmdwrap.exe in a console: a tmux pane of 80x24 running Wine, whose console
# shows the program's own screen buffer there. Arguments: the case, cmdwrap.exe
# and the fixtures folder. The cases:
#   usage   the usage text: its rows and colours, the title, F1 does not end
#           the wait and Home does, the title is given back at the end
#   report  a run-time error report: the status rows, the report, Ctrl+C ends
#           the wait like a key, and the report is repeated on standard error
#           afterwards
#   ctrl-c  Ctrl+C while the script is written: the pause notice with the
#           position of the line about to be written, a letter ends the pause,
#           exit status 130, and the script cut after a whole line with its
#           Ctrl-Z
#   tests   the tests of a test program (given instead of cmdwrap.exe) that
#           need a console, those the filter given instead of the fixtures
#           folder names: all of them run and pass
# Wine draws a full-width character in one cell of its own count, twice over
# on the terminal, so only rows of ASCII are compared column for column. The
# first key can be held by Wine for about 10 seconds while it starts its
# desktop process: every wait is generous and polls.
set -u
case="$1"
exe="$2"
fixtures="$3"
for tool in wine tmux; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: needs $tool"
    exit 77
  fi
done
# shellcheck source=case_folder.sh
. "$(dirname "$0")/case_folder.sh" console
screen() { "${tmux[@]}" capture-pane -t cmdwrap -p; }
title() { "${tmux[@]}" display -t cmdwrap -p '#{pane_title}'; }
row() { screen | sed -n "$(($1 + 1))p"; }
show() {
  echo "--- the pane:"
  screen
  echo "---"
}

# Starts cmdwrap.exe with `arguments` in the pane. A line printed before it
# shows whether the program's own buffer replaced what was there. The exit
# status goes to a file; the pane stays open afterwards.
start() {
  local command="printf 'before the program\\n'; cd '$work' && env LANG=C.UTF-8 WINEDEBUG=-all"
  command+=" wine '$exe' $*; echo \$? >'$work/status.tmp'; mv '$work/status.tmp' '$work/status';"
  command+=" sleep 600"
  "${tmux[@]}" new-session -d -s cmdwrap -x 80 -y 24 "$command" </dev/null >/dev/null 2>&1
}

# Waits up to `seconds` until the pane shows `text` (a fixed string).
wait_for_text() {
  local text="$1" seconds="$2"
  for ((i = 0; i < seconds * 5; ++i)); do
    screen | grep -qF -- "$text" && return 0
    [ -e status ] && break
    sleep 0.2
  done
  screen | grep -qF -- "$text"
}

# Waits up to `seconds` for the end of the program.
wait_for_end() {
  for ((i = 0; i < $1 * 5; ++i)); do
    [ -e status ] && return 0
    sleep 0.2
  done
  return 1
}

status() { cat status 2>/dev/null || echo "none"; }

home() { "${tmux[@]}" send-keys -t cmdwrap -H 1b 5b 48; }  # ESC [ H

case "$case" in
  usage)
    start "'?'"
    # 任意のキーを押してください, which Wine draws with each character twice.
    prompt="任任意意ののキキーーをを押押ししててくくだだささいい"
    wait_for_text "$prompt" 60 || { show; fail "no usage text with its prompt"; }
    [ "$(row 0)" = "" ] || fail "row 0 is '$(row 0)', not empty"
    case "$(row 1)" in
      "cmdwrap.exe "*"    r.xant 2001/05/21  dev 2000/06/01") ;;
      *) fail "row 1 is '$(row 1)'" ;;
    esac
    coloured="$("${tmux[@]}" capture-pane -t cmdwrap -p -e | sed -n 2p)"
    case "$coloured" in
      $'\e[33mcmdwrap.exe '*) ;;  # yellow, colour 6
      *) fail "row 1 is not yellow: $(printf '%s' "$coloured" | od -c | head -n 2)" ;;
    esac
    row3="$("${tmux[@]}" capture-pane -t cmdwrap -p -e | sed -n 4p)"
    case "$row3" in
      $'\e[33m'*) fail "row 3 is still yellow" ;;
    esac
    screen | grep -q "before the program" && fail "the buffer that was active shows through"
    [ "$(title)" = "cmdwrap" ] || fail "the title is '$(title)', not cmdwrap"
    # Function keys do not end the wait. The first key may be held for about
    # 10 seconds; Home is sent only after that.
    "${tmux[@]}" send-keys -t cmdwrap F1
    "${tmux[@]}" send-keys -t cmdwrap F5
    "${tmux[@]}" send-keys -t cmdwrap F12
    wait_for_end 14 && fail "a function key ended the wait (status $(status))"
    home
    wait_for_end 30 || { show; fail "Home did not end the wait"; }
    [ "$(status)" = 0 ] || fail "exit status $(status), not 0"
    [ "$(title)" != "cmdwrap" ] || fail "the title was not given back"
    ;;

  report)
    start /Imissing.sps /Oout.sbs
    # cmdwrap [90行]:エラー[63]: no such file
    report="cmdwrap [90行行]:エエララーー[63]"
    wait_for_text "$report" 60 || { show; fail "no report"; }
    [ "$(row 0)" = "I:missing.sps" ] || fail "row 0 is '$(row 0)'"
    [ "$(row 1)" = "O:out.sbs" ] || fail "row 1 is '$(row 1)'"
    [ "$(row 2)" = "" ] || fail "row 2 is '$(row 2)'"
    [ "$(row 3)" = "$report" ] || fail "row 3 is '$(row 3)'"
    # Ctrl+C during a wait ends it like a key.
    "${tmux[@]}" send-keys -t cmdwrap C-c
    wait_for_end 30 || { show; fail "Ctrl+C did not end the wait"; }
    [ "$(status)" = 1 ] || fail "exit status $(status), not 1"
    # Standard error is the console: the report is written there again
    # once the program's own buffer is gone.
    screen | grep -qF "cmdwrap [90行]:エラー[63]" ||
      { show; fail "the report was not repeated on standard error"; }
    [ -e out.sbs ] && fail "out.sbs was made"
    ;;

  ctrl-c)
    # 2000 lines of 32000 bytes, the largest input there is.
    line="$(head -c 32000 /dev/zero | tr '\0' q)"
    for ((i = 0; i < 2000; ++i)); do printf '%s\r\n' "$line"; done >large.sps
    # Wine holds the first key of a console until its desktop process runs,
    # which a run of the usage text starts; the script itself is written in
    # well under a second, so the Ctrl+C is tried a few times.
    start "'?'"
    wait_for_text "cmdwrap[125" 60 && "${tmux[@]}" send-keys -t cmdwrap w
    wait_for_end 40 || fail "the usage text did not end"
    for attempt in 1 2 3 4 5 6 7 8; do
      "${tmux[@]}" kill-server >/dev/null 2>&1
      rm -f out.sbs status
      start /Ilarge.sps /Oout.sbs
      for ((i = 0; i < 1000; ++i)); do
        [ -s out.sbs ] || [ -e status ] && break
        sleep 0.02
      done
      "${tmux[@]}" send-keys -t cmdwrap C-c
      wait_for_text "cmdwrap[" 20 && break
      [ -e status ] || break
      echo "attempt $attempt: the program was done before the Ctrl+C (status $(status))"
    done
    # 中断しました cmdwrap[28行]: the line about to be written when it came.
    if ! screen | grep -qF "cmdwrap["; then
      [ -e status ] && { echo "skipped: the program was always done before the Ctrl+C"; exit 77; }
      show
      fail "no pause notice after Ctrl+C"
    else
      notice="$(screen | grep -F "cmdwrap[")"
      case "$notice" in
        "中中断断ししままししたた cmdwrap[28行行]"*) ;;
        *) fail "the notice reads '$notice'" ;;
      esac
      [ "$(row 0)" = "I:large.sps" ] || fail "row 0 is '$(row 0)'"
      [ "$(row 1)" = "O:out.sbs" ] || fail "row 1 is '$(row 1)'"
      "${tmux[@]}" send-keys -t cmdwrap k
      wait_for_end 30 || { show; fail "the key did not end the pause"; }
      [ "$(status)" = 130 ] || fail "exit status $(status), not 130"
      [ "$(tail -c 3 out.sbs | od -An -c | tr -d ' ')" = '\r\n032' ] ||
        fail "the script does not end in a whole line and its Ctrl-Z"
      head -c 16 out.sbs | grep -q "^Sub macrocompile" || fail "the script lost its start"
    fi
    ;;

  tests)
    start "'--gtest_filter=$fixtures'" ">'$work/tests.txt'" "2>&1"
    wait_for_end 150 || fail "the tests did not end within 150 seconds"
    if [ "$(status)" != 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' tests.txt ||
      grep -q '^\[  SKIPPED \]' tests.txt; then
      cat tests.txt
      fail "exit status $(status); not every test passed"
    fi
    ;;

  *)
    echo "unknown case $case"
    exit 2
    ;;
esac
((failures == 0))
