#!/usr/bin/env bash
# The staged workbench on a real X server of its own: it opens on the example catalogue and
# shows its projects, Japanese captions render in the IPA Gothic faces, and a second start
# brings the running window to the front and ends with 0 without a window of its own.
# Usage: workbench_e2e.sh STAGE_DIR SCREEN_GRAB OUT_DIR
set -uo pipefail
# xdotool and xwininfo read window names in the locale's encoding: the Japanese captions
# compared below need a UTF-8 locale, which a bare shell (LANG unset) does not give.
export LC_ALL=C.UTF-8

stage=$1
grab=$2
out=$3
mkdir -p "$out"

fail() {
  echo "e2e: FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The server picks a free display itself and writes its number (-displayfd): parallel runs
# cannot end up on one server, as they could when each probed numbers on its own.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xpid=$!
pids+=("$xpid")
display=""
for _ in $(seq 100); do
  if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
    display=":$(head -1 "$work/display")"
    break
  fi
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || fail "no Xvfb display could be started"

# A copy of the program folder, and configuration, runtime and temp folders of the test's own.
cp -a "$stage" "$work/prog"
mkdir -p "$work/config/Fenwarde" "$work/run" "$work/tmp"
chmod 700 "$work/run"
export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

[ -f "$work/prog/Morvane.ini" ] || fail "no example catalogue in the program folder"
first=$(grep -m1 '^\[' "$work/prog/Morvane.ini" | tr -d '[]\r')
[ -n "$first" ] || fail "the example catalogue has no project"

# Tree index 1 is the first project under "全て": the workbench selects it at start.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"

"$work/prog/Morvane" >"$work/first.log" 2>&1 &
first_pid=$!
pids+=("$first_pid")
main_win=$(timeout 30 xdotool search --sync --onlyvisible --name "^$first - MorvaneW\$" | head -1)
[ -n "$main_win" ] || fail "no window captioned '$first - MorvaneW' (log: $(cat "$work/first.log"))"
echo "e2e: window $main_win shows project '$first'"

# The picture of the screen, and the face the captions are drawn in.
sleep 0.5
info=$("$grab" "$out/workbench.png" 2>/dev/null) || fail "screen grab failed"
echo "e2e: screenshot $out/workbench.png ($info)"
case "$info" in
  *" IPAPGothic missing-glyphs=0") ;;
  *) fail "the captions' face is not IPAPGothic with every glyph: $info" ;;
esac

# Another window on top with the focus; then a second start.
# No shell inside: a user's shell start-up (Debian's default .bashrc) retitles the window.
xterm -geometry 100x40+0+0 -title e2e-cover -e sleep 600 >/dev/null 2>&1 &
pids+=("$!")
cover=$(timeout 15 xdotool search --sync --onlyvisible --name '^e2e-cover$' | head -1)
[ -n "$cover" ] || fail "the covering window did not appear"
xdotool windowraise "$cover" windowfocus --sync "$cover" 2>/dev/null
[ "$(xdotool getwindowfocus)" = "$cover" ] || fail "the covering window did not get the focus"

start=$(date +%s%N)
timeout 20 "$work/prog/Morvane" >"$work/second.log" 2>&1
rc=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$rc" = 0 ] || fail "the second start ended with $rc"
echo "e2e: second start ended with 0 after ${elapsed} ms"
# On top of the stack (xwininfo lists the root's children from the top). The focus stays with
# the cover here: without a window manager the X server refuses a focus change whose time
# stamp is older than the one the cover got.
top=""
for _ in $(seq 50); do
  top=$(xwininfo -root -children | grep -E '"(e2e-cover|.* - MorvaneW)"' | head -1)
  case "$top" in *MorvaneW*) break ;; esac
  sleep 0.1
done
case "$top" in
  *MorvaneW*) echo "e2e: the running window came to the front" ;;
  *) fail "the running window did not come to the front (top: $top)" ;;
esac
count=$(xdotool search --onlyvisible --name 'MorvaneW' | wc -l)
[ "$count" = 1 ] || fail "$count workbench windows are shown"
kill -0 "$first_pid" 2>/dev/null || fail "the first instance ended"

# A second start with a make file hands it over and still ends with 0.
timeout 20 "$work/prog/Morvane" "$work/prog/none.mak" >"$work/third.log" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "the second start with an argument ended with $rc"
count=$(xdotool search --onlyvisible --name 'MorvaneW' | wc -l)
[ "$count" = 1 ] || fail "$count workbench windows are shown after the hand-over"

# Closing: F12 asks, Enter answers Yes, the program ends with 0 and its temporary file is gone.
ls "$work/tmp"/MRV* >/dev/null 2>&1 || fail "no reserved temporary file while running"
xdotool windowfocus --sync "$main_win" key F12 2>/dev/null
box=$(timeout 15 xdotool search --sync --onlyvisible --name '^確認$' | head -1)
[ -n "$box" ] || fail "F12 showed no confirmation box"
xdotool windowfocus --sync "$box" key Return 2>/dev/null
for _ in $(seq 100); do
  kill -0 "$first_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$first_pid" 2>/dev/null && fail "the workbench did not end after the confirmed close"
wait "$first_pid"
rc=$?
[ "$rc" = 0 ] || fail "the workbench ended with $rc"
ls "$work/tmp"/MRV* >/dev/null 2>&1 && fail "the reserved temporary file was left behind"
echo "e2e: closed after confirmation, temporary file deleted"

echo "e2e: ok"
