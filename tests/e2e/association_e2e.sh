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

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e-assoc
for tool in xdg-mime gio xdotool Xvfb update-mime-database; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh)"
done

start_xvfb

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
# An open request finds the project whose stored home folder is the file's folder as written:
# the example's relative one becomes the full path.
# The staged catalogue names the stage's folders in full: the copy's name its own.
sed -i "s|^WorkFolder=$stage/|WorkFolder=$prog/|" "$prog/Morvane.ini"
sed -i "0,/^WorkFolder=examples\/hello\//s||WorkFolder=$prog/examples/hello/|" "$prog/Morvane.ini"
grep -qF "WorkFolder=$prog/examples/hello/" "$prog/Morvane.ini" || fail "the catalogue was not rewritten"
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

# The windows of the workbench, and the arguments of the process behind one.
windows() { xdotool search --onlyvisible --name 'MorvaneW' 2>/dev/null; }
args_of_window() {
  local pid
  pid=$(xdotool getwindowpid "$1" 2>/dev/null) || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline"
}
width_of() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }
# The make command's question of process $1 (a small window captioned with the project).
question_of() {
  local w
  for _ in $(seq 600); do
    for w in $(xdotool search --all --onlyvisible --pid "$1" --name '^hello - MorvaneW$' 2>/dev/null); do
      [ "$(width_of "$w")" -lt 700 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# The number of workbench processes of this program folder other than $1.
others_than() {
  local n=0 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$prog/Morvane" ] && [ "${p#/proc/}" != "$1" ] && n=$((n + 1))
  done
  echo "$n"
}

# Nothing runs yet: the opener starts the workbench with the file.
gio open "$mak" >"$work/open1.log" 2>&1 || fail "gio open failed: $(cat "$work/open1.log")"
win=""
for _ in $(seq 600); do
  win=$(windows | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "opening $mak showed no workbench window"
expected=$(printf '%s\n%s' "$prog/Morvane" "$mak")
[ "$(args_of_window "$win")" = "$expected" ] ||
  fail "the workbench got '$(args_of_window "$win" | tr '\n' '|')', not the program and the file"
first_pid=$(xdotool getwindowpid "$win")
echo "e2e-assoc: gio open started the workbench with the make file's full path"
# It selects the file's project and asks before running its make; the run is cancelled.
question=$(question_of "$first_pid") || fail "the started workbench did not ask to run hello's make: $(xwininfo -root -children | grep "\"" | tr "\n" " ")"
xdotool windowfocus --sync "$question" key Escape 2>/dev/null
echo "e2e-assoc: the started workbench selected the project hello and asked to run its make"

# The workbench runs: a second open hands the file over, the running workbench asks again,
# and the second start ends once that is answered; no second workbench stays.
gio open "$mak" >"$work/open2.log" 2>&1 || fail "the second gio open failed"
question=$(question_of "$first_pid") || fail "the running workbench did not ask after the hand-over"
[ "$(others_than "$first_pid")" -le 1 ] || fail "more than one second start runs"
xdotool windowfocus --sync "$question" key Escape 2>/dev/null
for _ in $(seq 600); do
  [ "$(others_than "$first_pid")" = 0 ] && break
  sleep 0.1
done
[ "$(others_than "$first_pid")" = 0 ] || fail "the second start did not end after its hand-over"
kill -0 "$first_pid" 2>/dev/null || fail "the running workbench ended"
echo "e2e-assoc: a second open handed the file to the running workbench, which asked to run hello's make"

"$probe" clear || fail "the clear failed"
[ "$(filetype)" = text/x-makefile ] || fail "after the clear: .mak is '$(filetype)'"
[ -z "$(defapp)" ] || fail "after the clear: the default is still '$(defapp)'"
[ -z "$("$probe" status)" ] || fail "still associated after the clear"
echo "e2e-assoc: after the clear .mak is text/x-makefile again"
echo "e2e-assoc: ok"
