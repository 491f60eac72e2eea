#!/usr/bin/env bash
# Qt's own command-line options (-style, -name, -session, -display and their values) are Qt's:
# the staged workbench neither opens their values as make files nor takes one that looks like
# "/P=" for a catalogue folder, however early it reads its files.
# Usage: qt_options_start_e2e.sh STAGE_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
stage=$1

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e

stage_workbench "$stage"
mkdir -p "$work/moved"

# Tree index 1 is the first project under "全て": the window shows it at start.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"
catalogue() { printf '[%s]\r\nEnvSelect=\r\nWorkFolder=./\r\nMakeFile=makefile\r\n\r\n' "$1" >"$2"; }
catalogue Home "$work/prog/Morvane.ini"
catalogue Moved "$work/moved/Morvane.ini"
printf '[COMMON]\r\nMRVFOO=1\r\n' >"$work/prog/Morvane.env"

# Starts the workbench with the arguments given, waits for its window captioned $1, then gives
# a make-file argument's open request time to come (its box would be a second window).
start_alone() {
  local caption=$1
  shift
  "$work/prog/Morvane" "$@" >"$work/morvane.log" 2>&1 &
  local mpid=$!
  pids+=("$mpid")
  local win
  win=$(timeout 60 xdotool search --all --sync --onlyvisible --pid "$mpid" --name "^$caption\$" | head -1)
  [ -n "$win" ] || fail "no window captioned '$caption' for '$*' (log: $(cat "$work/morvane.log"))"
  sleep 1.5
  local w name
  for w in $(xdotool search --all --onlyvisible --pid "$mpid" --name . 2>/dev/null); do
    name=$(xdotool getwindowname "$w")
    [ "$name" = "$caption" ] || fail "a window '$name' came for '$*'"
  done
  kill "$mpid" 2>/dev/null
  wait "$mpid" 2>/dev/null
}

start_alone "Home - MorvaneW" -style Fusion -name "/P=$work/moved"
start_alone "Moved - MorvaneW" -session 1abc "/P=$work/moved" -display "$DISPLAY"
echo "e2e: Qt's options were left to Qt, before and after the workbench's own"
