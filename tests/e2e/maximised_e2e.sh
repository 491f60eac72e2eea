#!/usr/bin/env bash
# The staged workbench comes up maximised and refuses to be resized, on a real X server of its
# own: under openbox (the state set, the frame inside the work area, a resize request and a
# double-click on the title bar refused) and with no window manager (the whole screen, a resize
# by another program undone).
# Usage: maximised_e2e.sh STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
stage=$1

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e
command -v openbox >/dev/null || fail "openbox is missing (scripts/setup.sh installs it)"

stage_workbench "$stage"

# x y width height of a window's client area.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}'
}
maximised() {
  local s
  s=$(xprop -id "$1" _NET_WM_STATE)
  [[ $s == *_NET_WM_STATE_MAXIMIZED_VERT* && $s == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

# Starts the workbench and waits for its window; prints the window id.
start() {
  "$work/prog/Morvane" >"$work/morvane-$1.log" 2>&1 &
  mpid=$!
  pids+=("$mpid")
  for _ in $(seq 600); do
    win=$(xdotool search --pid "$mpid" --onlyvisible 2>/dev/null | head -1)
    [ -n "$win" ] && break
    kill -0 "$mpid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$win" ] || fail "$1: the main window did not appear (log: $(cat "$work/morvane-$1.log"))"
}
stop() {
  kill "$mpid" 2>/dev/null
  wait "$mpid" 2>/dev/null
}

# ---- Under openbox -------------------------------------------------------------------------
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wmpid=$!
pids+=("$wmpid")
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"
start openbox
for _ in $(seq 600); do
  maximised "$win" && break
  sleep 0.1
done
maximised "$win" || fail "openbox: _NET_WM_STATE is not maximised: $(xprop -id "$win" _NET_WM_STATE)"
sleep 0.5
read -r wx wy ww wh _ < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r x y w h < <(geometry "$win")
fx=$((x - left)) fy=$((y - top)) fw=$((w + left + right)) fh=$((h + top + bottom))
echo "e2e: openbox: frame $fx,$fy ${fw}x$fh in work area $wx,$wy ${ww}x$wh"
((fx >= wx && fy >= wy && fx + fw <= wx + ww && fy + fh <= wy + wh)) ||
  fail "openbox: the frame $fx,$fy ${fw}x$fh is not inside the work area $wx,$wy ${ww}x$wh"
((fw == ww && fh == wh)) || fail "openbox: the frame does not fill the work area"
# A resize request from another program, then the user's double-click on the title bar (which
# restores a maximised window under openbox): the window stays maximised at its size.
xdotool windowsize "$win" 300 200
sleep 0.5
[ "$(geometry "$win")" = "$x $y $w $h" ] || fail "openbox: resized to $(geometry "$win")"
xprop -spy -id "$win" _NET_WM_STATE >"$work/states" 2>/dev/null &
spy=$!
pids+=("$spy")
sleep 0.3
xdotool mousemove $((fx + fw / 2)) $((fy + top / 2)) click --repeat 2 --delay 80 1
for _ in $(seq 300); do
  sleep 0.1
  grep -q '= $' "$work/states" && maximised "$win" && break
done
sleep 0.5
kill "$spy" 2>/dev/null
grep -q '= $' "$work/states" || fail "openbox: the double-click did not restore the window (test)"
maximised "$win" || fail "openbox: restored by a double-click and left so"
[ "$(geometry "$win")" = "$x $y $w $h" ] || fail "openbox: after the double-click $(geometry "$win")"
stop
kill "$wmpid" 2>/dev/null
wait "$wmpid" 2>/dev/null
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || break
  sleep 0.1
done
# openbox leaves its check property on the root when it ends: the next start must see none.
xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null

# ---- No window manager ---------------------------------------------------------------------
start none
for _ in $(seq 600); do
  [ "$(geometry "$win")" = "0 0 1024 768" ] && break
  sleep 0.1
done
[ "$(geometry "$win")" = "0 0 1024 768" ] || fail "no window manager: at $(geometry "$win")"
xdotool windowsize "$win" 300 200
sleep 1
[ "$(geometry "$win")" = "0 0 1024 768" ] || fail "no window manager: resized to $(geometry "$win")"
stop
echo "e2e: maximised under openbox and without a window manager, never resized"
