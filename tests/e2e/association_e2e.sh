#!/usr/bin/env bash
# The .mak association on a real X server with XDG folders of the test's own: after the set,
# the desktop's tools give .mak files our type and our entry, and opening an example make file
# with the desktop's opener starts the workbench with the file's full path as its one argument
# (a running workbench gets it handed over by the second start); after the clear the stock
# mapping is back. The program folder's name has a blank in it.
# Usage: association_e2e.sh STAGE_DIR ASSOC_PROBE
set -uo pipefail
export LC_ALL=C.UTF-8

stage=$1
probe=$2

fail() {
  echo "e2e-assoc: FAIL: $*" >&2
  exit 1
}
for tool in xdg-mime gio xdotool Xvfb update-mime-database; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh)"
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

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

prog="$work/prog dir"
cp -a "$stage" "$prog"
mkdir -p "$work/home" "$work/data" "$work/config/Fenwarde" "$work/run" "$work/tmp"
chmod 700 "$work/run"
# The system's MIME database stays readable (the stock mapping); everything written is ours.
# xdg-mime asks gio for a file's type only on a desktop it knows.
export DISPLAY=$display HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_DATA_DIRS=/usr/share XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp XDG_CURRENT_DESKTOP=GNOME
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

mak="$prog/examples/hello/hello.mak"
[ -f "$mak" ] || fail "no example make file $mak"
filetype() { xdg-mime query filetype "$mak" 2>/dev/null; }
defapp() { xdg-mime query default text/x-mak-mrv-file 2>/dev/null; }

[ "$(filetype)" = text/x-makefile ] || fail "before the set: .mak is '$(filetype)', not the stock type"
[ -z "$("$probe" status)" ] || fail "associated before the set"

"$probe" set "$prog/Morvane" || fail "the set failed"
[ "$(filetype)" = text/x-mak-mrv-file ] || fail "after the set: .mak is '$(filetype)'"
[ "$(defapp)" = morvane-mak.desktop ] || fail "after the set: the default is '$(defapp)'"
status=$("$probe" status)
[ "$status" = "\"$prog/Morvane\" %f" ] || fail "status after the set: '$status'"
echo "e2e-assoc: .mak is text/x-mak-mrv-file, opened by morvane-mak.desktop: $status"

# Which windows show the workbench, and the arguments of the process behind one.
windows() { xdotool search --onlyvisible --name 'MorvaneW' 2>/dev/null; }
args_of_window() {
  local pid
  pid=$(xdotool getwindowpid "$1" 2>/dev/null) || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline"
}

# Nothing runs yet: the opener starts the workbench with the file.
gio open "$mak" >"$work/open1.log" 2>&1 || fail "gio open failed: $(cat "$work/open1.log")"
win=""
for _ in $(seq 150); do
  win=$(windows | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "opening $mak showed no workbench window: $(xwininfo -root -children | grep "\"" | tr "\n" " ") log: $(cat "$work/open1.log")"
expected=$(printf '%s\n%s' "$prog/Morvane" "$mak")
[ "$(args_of_window "$win")" = "$expected" ] ||
  fail "the workbench got '$(args_of_window "$win" | tr '\n' '|')', not the program and the file"
echo "e2e-assoc: gio open started the workbench with the make file's full path"

# The workbench runs: a second open hands the file over; the second start ends and no second
# workbench process stays.
first_pid=$(xdotool getwindowpid "$win")
gio open "$mak" >"$work/open2.log" 2>&1 || fail "the second gio open failed"
others=1
for _ in $(seq 100); do
  others=0
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$prog/Morvane" ] && [ "${p#/proc/}" != "$first_pid" ] &&
      others=$((others + 1))
  done
  [ "$others" = 0 ] && break
  sleep 0.1
done
[ "$others" = 0 ] || fail "the second start did not end after its hand-over"
kill -0 "$first_pid" 2>/dev/null || fail "the running workbench ended"
echo "e2e-assoc: a second open handed the file to the running workbench and ended"
# The workbench that got the file selects the project that owns it (a window of its process
# captioned with the project's name; the make command's question bears the same caption).
selected=""
for _ in $(seq 30); do
  selected=$(xdotool search --all --onlyvisible --pid "$first_pid" --name '^hello - MorvaneW$' 2>/dev/null | head -1)
  [ -n "$selected" ] && break
  sleep 0.1
done
if [ -n "$selected" ]; then
  echo "e2e-assoc: the workbench selected the project hello"
else
  echo "e2e-assoc: the workbench's caption is '$(xdotool getwindowname "$win")': the open request is not acted on yet"
fi

"$probe" clear || fail "the clear failed"
[ "$(filetype)" = text/x-makefile ] || fail "after the clear: .mak is '$(filetype)'"
[ -z "$(defapp)" ] || fail "after the clear: the default is still '$(defapp)'"
[ -z "$("$probe" status)" ] || fail "still associated after the clear"
echo "e2e-assoc: after the clear .mak is text/x-makefile again"
echo "e2e-assoc: ok"
