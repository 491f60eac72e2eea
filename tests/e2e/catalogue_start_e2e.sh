#!/usr/bin/env bash
# The staged workbench reads its environment file and catalogue while Qt starts: on a real X
# server of its own, the window shows the project of the catalogue that the program folder,
# the environment file's MRVINIDIR or a "/P=" argument names (Qt's own options, such as
# -style or -session and their values, are Qt's, whatever they look like), and a catalogue that
# cannot be read is reported in its box before the window comes, which then shows no project.
# Usage: catalogue_start_e2e.sh STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
stage=$1

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e

stage_workbench "$stage"
mkdir -p "$work/moved" "$work/env-moved"

# Tree index 1 is the first project under "全て": the window shows it at start.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"
catalogue() { printf '[%s]\r\nEnvSelect=\r\nWorkFolder=./\r\nMakeFile=makefile\r\n\r\n' "$1" >"$2"; }
catalogue Home "$work/prog/Morvane.ini"
catalogue Moved "$work/moved/Morvane.ini"
catalogue EnvMoved "$work/env-moved/Morvane.ini"
printf '[COMMON]\r\nMRVFOO=1\r\n' >"$work/prog/Morvane.env"

# Starts the workbench with the arguments given and waits for a visible window captioned $1;
# the process is left running in mpid.
start_for() {
  local caption=$1
  shift
  "$work/prog/Morvane" "$@" >"$work/morvane.log" 2>&1 &
  mpid=$!
  pids+=("$mpid")
  win=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$mpid" --name "^$caption\$" | head -1)
  [ -n "$win" ] || fail "no window captioned '$caption' for '$*' (log: $(cat "$work/morvane.log"))"
}
stop() {
  kill "$mpid" 2>/dev/null
  wait "$mpid" 2>/dev/null
}
# After a while, no other window of the start has come (a make-file argument's box would).
alone() {
  sleep 1.5
  local w name
  for w in $(xdotool search --all --onlyvisible --pid "$mpid" --name . 2>/dev/null); do
    name=$(xdotool getwindowname "$w")
    [ "$name" = "$1" ] || fail "a window '$name' came besides '$1'"
  done
}

start_for "Home - MorvaneW"
stop
start_for "Moved - MorvaneW" "/P=$work/moved"
stop
# Qt's own options and their values are Qt's, before and after the workbench's own.
start_for "Home - MorvaneW" -style Fusion -name "/P=$work/moved"
alone "Home - MorvaneW"
stop
start_for "Moved - MorvaneW" -session 1abc "/P=$work/moved" -display "$DISPLAY"
alone "Moved - MorvaneW"
stop
printf '[COMMON]\r\nMRVINIDIR=%s\r\n' "$work/env-moved" >"$work/prog/Morvane.env"
start_for "EnvMoved - MorvaneW"
stop
# The argument comes after the environment file.
start_for "Moved - MorvaneW" "-p=$work/moved"
stop
echo "e2e: the catalogue named by the program folder, MRVINIDIR and /P= was shown, Qt's options left to Qt"

# A folder where the catalogue should be: its box first, then the window with no project.
mkdir "$work/env-moved/Morvane.ini.d"
rm "$work/env-moved/Morvane.ini"
mv "$work/env-moved/Morvane.ini.d" "$work/env-moved/Morvane.ini"
start_for "MorvaneW"
xdotool search --all --onlyvisible --pid "$mpid" --name 'MorvaneW ' >/dev/null &&
  fail "the main window came before the box"
xdotool windowfocus --sync "$win" key Return
main=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$mpid" --name '^MorvaneW \(Velquist\)$' | head -1)
[ -n "$main" ] || fail "no main window after the box"
xdotool search --all --onlyvisible --pid "$mpid" --name '^MorvaneW$' >/dev/null && fail "the box stayed"
stop
echo "e2e: an unreadable catalogue was reported before the window, which shows no project"
