#!/usr/bin/env bash
# The notice of a finished build from the staged workbench, on a real X server with openbox
# and a D-Bus session of the test's own with a real notification daemon (dunst): a make that
# ends while another program has the focus is announced on the session bus; a make during
# which the window is closed is not. Usage: close_notice_e2e.sh STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
stage=$1

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e
for p in openbox dunst dbus-daemon xterm xdotool; do
  command -v "$p" >/dev/null || fail "$p is missing (scripts/setup.sh installs it)"
done

stage_workbench "$stage"
mkdir -p "$work/prog/slow" "$work/bus"

# A session bus that starts no service by itself: only the daemon started here answers.
cat >"$work/bus/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF
dbus-daemon --config-file="$work/bus/bus.conf" --nofork --print-address=1 >"$work/bus/address" 2>/dev/null &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/bus/address" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus/address")
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "dbus-daemon did not start"
export DBUS_SESSION_BUS_ADDRESS

openbox >/dev/null 2>&1 &
pids+=("$!")
dunst -print >"$work/dunst.out" 2>/dev/null &
pids+=("$!")
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break
  sleep 0.1
done

# One project whose make sleeps; every run longer than 0 seconds is announced.
printf '[slow]\r\nEnvSelect=(None)\r\nWorkFolder=slow/\r\nMakeFile=slow.mak\r\nMakeCmd=make -f%%s\r\nBuildCmd=make -f%%s\r\n' \
  >"$work/prog/Morvane.ini"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n"ExecWindowDisp"=dword:00000000\r\n"ViewerAuto"=dword:00000000\r\n"ExecFinNotifySec"=dword:00000000\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"

notices() { grep -c "summary: 'slow: メイクコマンド" "$work/dunst.out"; }

# Starts the workbench and runs the make (sleeping $1 seconds) by F8 and Enter.
start_make() {
  printf 'all:\n\t@echo $$$$ > %s; sleep %s\n' "$work/recipe.pid" "$1" >"$work/prog/slow/slow.mak"
  rm -f "$work/recipe.pid"
  "$work/prog/Morvane" >"$work/morvane.log" 2>&1 &
  morvane_pid=$!
  pids+=("$morvane_pid")
  main_win=$(timeout 90 xdotool search --sync --onlyvisible --name '^slow - MorvaneW$' | head -1)
  [ -n "$main_win" ] || fail "no window for the project (log: $(cat "$work/morvane.log"))"
  xdotool windowactivate --sync "$main_win" key F8 2>/dev/null
  box=""
  for _ in $(seq 600); do
    box=$(xdotool search --onlyvisible --name '^slow - MorvaneW$' | grep -vx "$main_win" | head -1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "F8 showed no confirmation box"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null
  for _ in $(seq 600); do
    [ -s "$work/recipe.pid" ] && break
    sleep 0.1
  done
  [ -s "$work/recipe.pid" ] || fail "the build did not start"
}

# 1. The build ends while the user works in another program: the daemon is told.
start_make 2
xterm -title elsewhere -geometry 60x10+40+40 &
pids+=("$!")
other=$(timeout 30 xdotool search --sync --onlyvisible --name '^elsewhere$' | head -1)
xdotool windowactivate --sync "$other" 2>/dev/null
for _ in $(seq 150); do
  [ "$(notices)" -ge 1 ] && break
  sleep 0.1
done
[ "$(notices)" = 1 ] || fail "no notice reached the daemon: $(cat "$work/dunst.out")"
grep -q "summary: 'slow: メイクコマンドが終了しました'" "$work/dunst.out" || fail "summary: $(cat "$work/dunst.out")"
grep -q "body: '実行戻り値: 0" "$work/dunst.out" || fail "body: $(cat "$work/dunst.out")"
echo "e2e: a build that ended behind another program was announced"

# 2. The window is closed during the build (F12, Yes): no notice.
xdotool windowactivate --sync "$main_win" key F12 2>/dev/null
box=$(timeout 90 xdotool search --sync --onlyvisible --name '^確認$' | head -1)
[ -n "$box" ] || fail "F12 showed no confirmation box"
xdotool windowactivate --sync "$box" key Return 2>/dev/null
for _ in $(seq 100); do kill -0 "$morvane_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$morvane_pid" 2>/dev/null && fail "the workbench did not end"

start_make 30
xdotool windowactivate --sync "$other" 2>/dev/null
sleep 0.5
xdotool windowactivate --sync "$main_win" key F12 2>/dev/null
box=$(timeout 90 xdotool search --sync --onlyvisible --name '^確認$' | head -1)
[ -n "$box" ] || fail "F12 showed no confirmation box during the build"
xdotool windowactivate --sync "$box" key Return 2>/dev/null
for _ in $(seq 100); do kill -0 "$morvane_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$morvane_pid" 2>/dev/null && fail "the workbench did not end after the close"
sleep 1.5
[ "$(notices)" = 1 ] || fail "closing the window during a build gave a notice: $(cat "$work/dunst.out")"
echo "e2e: closing the window during a build gave no notice"
echo "e2e: ok"
