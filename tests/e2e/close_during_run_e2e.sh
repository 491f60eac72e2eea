#!/usr/bin/env bash
# Closing the staged workbench during a build on a real X server of its own: the build would
# write 3 MB after a 4-second sleep, once as it is and once ignoring SIGTERM. After the
# confirmed close the program ends within 5 s, no process of the build is left, and the next
# start opens its window at once (with closed standard descriptors, which get the null
# device). Usage: close_during_run_e2e.sh STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8

stage=$1

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e

cleanup_more() {
  [ -n "${group:-}" ] && pkill -KILL -g "$group" 2>/dev/null
}

stage_workbench "$stage"
mkdir -p "$work/prog/slow"

# One project whose make sleeps, then writes 3 MB.
printf '[slow]\r\nEnvSelect=(None)\r\nWorkFolder=slow/\r\nMakeFile=slow.mak\r\nMakeCmd=make -f%%s\r\nBuildCmd=make -f%%s\r\n' \
  >"$work/prog/Morvane.ini"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n"ExecWindowDisp"=dword:00000000\r\n"ViewerAuto"=dword:00000000\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"

# A process that runs (a zombie waits for its parent and runs nothing).
alive() { [ -e "/proc/$1" ] && [ "$(awk '{ sub(/.*\) /, ""); print $1 }' "/proc/$1/stat" 2>/dev/null)" != Z ]; }

# Starts the workbench, runs the make (recipe $2), closes during the run and checks the end.
close_during_run() {
  rm -f "$work/recipe.pid"
  printf 'all:\n\t@echo $$$$ > %s; %s sleep 4; head -c 3000000 /dev/zero | tr "\\000" x\n' \
    "$work/recipe.pid" "$2" >"$work/prog/slow/slow.mak"
  "$work/prog/Morvane" >"$work/first-$1.log" 2>&1 &
  first_pid=$!
  pids+=("$first_pid")
  main_win=$(timeout 90 xdotool search --sync --onlyvisible --name '^slow - MorvaneW$' | head -1)
  [ -n "$main_win" ] || fail "no window for the project (log: $(cat "$work/first-$1.log"))"

  # F8 asks; Enter answers OK; the build starts.
  xdotool windowfocus --sync "$main_win" key F8 2>/dev/null
  box=""
  for _ in $(seq 600); do
    box=$(xdotool search --onlyvisible --name '^slow - MorvaneW$' | grep -vx "$main_win" | head -1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "F8 showed no confirmation box"
  xdotool windowfocus --sync "$box" key Return 2>/dev/null
  for _ in $(seq 600); do
    [ -s "$work/recipe.pid" ] && break
    sleep 0.1
  done
  [ -s "$work/recipe.pid" ] || fail "the build did not start"
  recipe=$(cat "$work/recipe.pid")
  group=$(awk '{ sub(/.*\) /, ""); print $3 }' "/proc/$recipe/stat")
  driver=$(awk '{ sub(/.*\) /, ""); print $2 }' "/proc/$group/stat")
  [ "$(cat "/proc/$driver/comm")" = runhost ] || fail "the build's group $group is not led by the driver's child"
  echo "e2e: $1: build running: group $group under driver $driver"

  # F12 asks; Enter answers Yes.
  xdotool windowfocus --sync "$main_win" key F12 2>/dev/null
  box=$(timeout 90 xdotool search --sync --onlyvisible --name '^確認$' | head -1)
  [ -n "$box" ] || fail "F12 showed no confirmation box"
  start=$(date +%s%N)  # before the answer: the time measured includes xdotool's own
  xdotool windowfocus --sync "$box" key Return 2>/dev/null
  while kill -0 "$first_pid" 2>/dev/null && [ $((($(date +%s%N) - start) / 1000000)) -lt 10000 ]; do
    sleep 0.05
  done
  elapsed=$((($(date +%s%N) - start) / 1000000))
  kill -0 "$first_pid" 2>/dev/null && fail "the workbench still runs ${elapsed} ms after the confirmed close"
  wait "$first_pid"
  rc=$?
  echo "e2e: $1: the workbench ended ${elapsed} ms after the confirmed close, with $rc"
  [ "$elapsed" -lt 5000 ] || fail "closing took ${elapsed} ms"
  [ "$rc" = 0 ] || fail "the workbench ended with $rc"

  for _ in $(seq 300); do
    left=$(pgrep -g "$group" | tr '\n' ' ')
    [ -z "$left" ] && ! alive "$driver" && break
    sleep 0.1
  done
  [ -z "$left" ] || fail "processes of the build are left: $left"
  alive "$driver" && fail "the driver $driver is left"
  echo "e2e: $1: no process of the build is left"
}

close_during_run plain ""
close_during_run ignoring 'trap "" TERM;'

# The next start, with its standard descriptors closed: they hold the null device, not a file
# or socket the program opened later.
start=$(date +%s%N)
"$work/prog/Morvane" <&- >&- 2>&- &
second_pid=$!
pids+=("$second_pid")
win=$(timeout 90 xdotool search --sync --onlyvisible --name '^slow - MorvaneW$' | head -1)
[ -n "$win" ] || fail "the next start opened no window"
echo "e2e: the next start showed its window after $((($(date +%s%N) - start) / 1000000)) ms"
for fd in 0 1 2; do
  target=$(readlink "/proc/$second_pid/fd/$fd")
  [ "$target" = /dev/null ] || fail "descriptor $fd of a start with it closed is $target"
done
echo "e2e: ok"
