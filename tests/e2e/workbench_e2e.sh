#!/usr/bin/env bash
# The staged workbench on a real X server of its own: it opens on the example catalogue and
# shows its projects, Japanese captions render in the IPA Gothic faces, and a second start
# brings the running window to the front and ends with 0 without a window of its own. A second
# start with an example's make file selects its project and, once confirmed, runs the real make
# through runhost before it ends; F9 opens the console in the terminal emulator ($TERMINAL);
# 20 second starts at once from cold are all answered; the single-instance guard falls back to the
# cache folder when the usual folders are another user's.
# Usage: workbench_e2e.sh STAGE_DIR SCREEN_GRAB OUT_DIR
set -uo pipefail
# xdotool and xwininfo read window names in the locale's encoding: the Japanese captions
# compared below need a UTF-8 locale, which a bare shell (LANG unset) does not give.
export LC_ALL=C.UTF-8

stage=$1
grab=$2
out=$3
mkdir -p "$out"

source "$(dirname "$0")/e2e.sh"
begin_e2e e2e

# A copy of the program folder, and configuration, runtime and temp folders of the test's own.
stage_workbench "$stage"

[ -f "$work/prog/Morvane.ini" ] || fail "no example catalogue in the program folder"
first=$(grep -m1 '^\[' "$work/prog/Morvane.ini" | tr -d '[]\r')
[ -n "$first" ] || fail "the example catalogue has no project"

# Tree index 1 is the first project under "全て": the workbench selects it at start. A failed
# build opens the viewer (a program that does nothing here) on the saved log, which is kept.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n"ViewerProg"="/bin/true"\r\n"ViewerAuto"=dword:00000001\r\n"WorkTmpKeep"=dword:00000001\r\n"ExecWindowDisp"=dword:00000000\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"
# The example project as the file association hands it over: by its absolute path.
# The staged catalogue names the stage's folders in full: the copy's name its own.
sed -i "s|^WorkFolder=$stage/|WorkFolder=$work/prog/|" "$work/prog/Morvane.ini"
hello_home=$work/prog/examples/hello
sed -i "0,/^WorkFolder=examples\/hello\//s||WorkFolder=$hello_home/|" "$work/prog/Morvane.ini"
tidy_home=$work/prog/examples/tidy
sed -i "0,/^WorkFolder=examples\/tidy\//s||WorkFolder=$tidy_home/|" "$work/prog/Morvane.ini"
# A stand-in terminal emulator: records its arguments and environment.
cat >"$work/fake-term" <<EOF
#!/bin/sh
{ for a in "\$@"; do printf 'arg=%s\\n' "\$a"; done; env | sed 's/^/env=/'; } >"$work/term.tmp"
mv "$work/term.tmp" "$work/term.log"
EOF
chmod 755 "$work/fake-term"

# Presses Enter on every box captioned $1 until the processes $3... have ended (at most $2 s).
answer_boxes() {
  local caption=$1 limit=$2
  shift 2
  local end=$(($(date +%s) + limit)) alive
  while :; do
    alive=0
    for p in "$@"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" = 0 ] && return 0
    [ "$(date +%s)" -ge "$end" ] && return 1
    for w in $(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null); do
      xdotool windowfocus --sync "$w" key Return 2>/dev/null
    done
    sleep 0.2
  done
}

TERMINAL=$work/fake-term "$work/prog/Morvane" >"$work/first.log" 2>&1 &
first_pid=$!
pids+=("$first_pid")
main_win=$(timeout 90 xdotool search --sync --onlyvisible --name "^$first - MorvaneW\$" | head -1)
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
cover=$(timeout 90 xdotool search --sync --onlyvisible --name '^e2e-cover$' | head -1)
[ -n "$cover" ] || fail "the covering window did not appear"
xdotool windowraise "$cover" windowfocus --sync "$cover" 2>/dev/null
[ "$(xdotool getwindowfocus)" = "$cover" ] || fail "the covering window did not get the focus"

start=$(date +%s%N)
timeout 90 "$work/prog/Morvane" >"$work/second.log" 2>&1
rc=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$rc" = 0 ] || fail "the second start ended with $rc"
echo "e2e: second start ended with 0 after ${elapsed} ms"
# On top of the stack (xwininfo lists the root's children from the top). The focus stays with
# the cover here: without a window manager the X server refuses a focus change whose time
# stamp is older than the one the cover got.
top=""
for _ in $(seq 600); do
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

# A second start with a make file no project owns, or with an option as its first argument
# (handed over as typed): the first instance says so, and the second start ends once the box
# is closed.
for arg in "$work/prog/none.mak" "/P=$work"; do
  "$work/prog/Morvane" "$arg" >"$work/third.log" 2>&1 &
  third=$!
  box=$(timeout 90 xdotool search --sync --onlyvisible --name '^関連付実行エラー$' | head -1)
  [ -n "$box" ] || fail "no box for '$arg', which no project owns"
  kill -0 "$third" 2>/dev/null || fail "the second start with '$arg' ended before its box closed"
  answer_boxes '関連付実行エラー' 20 "$third" || fail "the box for '$arg' did not go"
  wait "$third"
  rc=$?
  [ "$rc" = 0 ] || fail "the second start with '$arg' ended with $rc"
done
count=$(xdotool search --onlyvisible --name 'MorvaneW' | wc -l)
[ "$count" = 1 ] || fail "$count workbench windows are shown after the hand-over"
echo "e2e: an unknown make file and an option were refused with their box"

# True when process $1 ends within $2 seconds.
ends_within() {
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# The box (a window other than the main one) captioned $1, or nothing after 60 s.
box_of() {
  local found=""
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$w" != "$main_win" ] && found=$w
    done
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}

# Another example's make file selects that project; its run is cancelled at the confirmation.
"$work/prog/Morvane" "$tidy_home/makefile" >"$work/tidy.log" 2>&1 &
tidy=$!
confirm=$(box_of 'tidy - MorvaneW')
[ -n "$confirm" ] || fail "no confirmation for tidy's make (log: $(cat "$work/tidy.log"))"
xdotool windowfocus --sync "$confirm" key Escape 2>/dev/null
ends_within "$tidy" 60 || fail "the cancelled request did not end"
wait "$tidy"
rc=$?
[ "$rc" = 0 ] || fail "the second start with tidy's make file ended with $rc"
[ -e "$tidy_home/tidy" ] && fail "the cancelled make ran"
echo "e2e: tidy's make file selected its project; the run was cancelled"

# The example's make file: its project is selected, the run is confirmed, the real make runs
# through runhost, and only then does the second start end.
rm -f "$hello_home/\$Morvane.tmp"
"$work/prog/Morvane" "$hello_home/hello.mak" >"$work/fourth.log" 2>&1 &
fourth=$!
confirm=$(box_of 'hello - MorvaneW')
[ -n "$confirm" ] || fail "no confirmation for the example's make (log: $(cat "$work/fourth.log"))"
kill -0 "$fourth" 2>/dev/null || fail "the second start ended before the run was confirmed"
xdotool windowfocus --sync "$confirm" key Return 2>/dev/null
ends_within "$fourth" 60 || fail "the second start did not end after the run"
wait "$fourth"
rc=$?
[ "$rc" = 0 ] || fail "the second start with the example's make file ended with $rc"
exported=$(tr -d '\r' <"$hello_home/\$Morvane.tmp" 2>/dev/null)
case "$exported" in
  *"make -f"*"hello.mak"*"(ExitCode = 2)") ;;
  *) fail "the log does not end with make's exit line: $(printf '%s' "$exported" | tail -5)" ;;
esac
echo "e2e: the example's make file ran its make through runhost: $(printf '%s' "$exported" | tail -1)"

# F9: the console in the terminal emulator, titled with the window's caption, with the
# composed environment of the project's set.
xdotool windowfocus --sync "$main_win" key F9 2>/dev/null
for _ in $(seq 600); do
  [ -f "$work/term.log" ] && break
  sleep 0.1
done
[ -f "$work/term.log" ] || fail "F9 started no terminal"
grep -qx 'arg=-T' "$work/term.log" && grep -qx 'arg=hello - MorvaneW' "$work/term.log" ||
  fail "the terminal's title is not the caption: $(grep '^arg=' "$work/term.log")"
grep -qx 'arg=-e' "$work/term.log" || fail "the terminal runs no console"
for want in "env=CC=gcc" "env=LC_ALL=C" "env=EXAMPLES=$work/prog/examples" \
  "env=MRVHOME=$hello_home" "env=MRVTOOLS=$work/prog/tools"; do
  grep -qxF "$want" "$work/term.log" || fail "the console's environment lacks $want"
done
echo "e2e: F9 opened the console titled '$(sed -n 's/^arg=//p' "$work/term.log" | sed -n 2p)'"

# Closing: F12 asks, Enter answers Yes, the program ends with 0 and its temporary file is gone.
ls "$work/tmp"/MRV* >/dev/null 2>&1 || fail "no reserved temporary file while running"
xdotool windowfocus --sync "$main_win" key F12 2>/dev/null
box=$(timeout 90 xdotool search --sync --onlyvisible --name '^確認$' | head -1)
[ -n "$box" ] || fail "F12 showed no confirmation box"
xdotool windowfocus --sync "$box" key Return 2>/dev/null
for _ in $(seq 600); do
  kill -0 "$first_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$first_pid" 2>/dev/null && fail "the workbench did not end after the confirmed close"
wait "$first_pid"
rc=$?
[ "$rc" = 0 ] || fail "the workbench ended with $rc"
ls "$work/tmp"/MRV* >/dev/null 2>&1 && fail "the reserved temporary file was left behind"
echo "e2e: closed after confirmation, temporary file deleted"

# From cold: a first start and 20 second starts at the same moment. One window; every second
# start hands its request over, gets its answer and ends with 0.
mkdir -p "$work/run2" && chmod 700 "$work/run2"
export XDG_RUNTIME_DIR=$work/run2
starts=()
cold=$(date +%s%N)
for i in $(seq 21); do
  "$work/prog/Morvane" "$work/prog/none$i.mak" >"$work/start$i.log" 2>&1 &
  starts+=("$!")
  pids+=("$!")
done
# The staying window serves its own request in turn with the others, so its box may come last:
# answered until every second start ended and all 21 boxes (one a request) were answered.
declare -A answered_boxes=()
for _ in $(seq 600); do
  alive=0
  for p in "${starts[@]}"; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
  boxes=$(xdotool search --onlyvisible --name '^関連付実行エラー$' 2>/dev/null || true)
  [ "$alive" -le 1 ] && [ -z "$boxes" ] && [ "${#answered_boxes[@]}" -ge 21 ] && break
  for w in $boxes; do
    xdotool windowfocus --sync "$w" key Return 2>/dev/null
    answered_boxes[$w]=1
  done
  sleep 0.2
done
first20=""
answered=0
for p in "${starts[@]}"; do
  if kill -0 "$p" 2>/dev/null; then
    [ -z "$first20" ] || fail "more than one of the 21 starts still runs"
    first20=$p
  else
    wait "$p" && answered=$((answered + 1))
  fi
done
[ -n "$first20" ] || fail "no instance of the 21 starts stayed"
[ "$answered" = 20 ] || fail "only $answered of 20 second starts were answered"
echo "e2e: 21 starts at once: one window stayed, all 20 second starts answered in $((($(date +%s%N) - cold) / 1000000)) ms"

# A request that never gets its answer: the running workbench is killed while its box is up.
# The second start says so on its standard error and ends with a code other than 0.
"$work/prog/Morvane" "$work/prog/lost.mak" >"$work/lost.out" 2>"$work/lost.err" &
lost=$!
pids+=("$lost")
box=$(timeout 90 xdotool search --sync --onlyvisible --name '^関連付実行エラー$' | head -1)
[ -n "$box" ] || fail "no box for the request that is to be lost"
kill -9 "$first20"
wait "$first20" 2>/dev/null
ends_within "$lost" 60 || fail "the second start did not end when the first went away"
wait "$lost"
rc=$?
[ "$rc" != 0 ] || fail "a second start whose request got no reply ended with 0"
grep -q "lost.mak" "$work/lost.err" || fail "no message on standard error: $(cat "$work/lost.err")"
echo "e2e: a request without a reply ended with $rc: $(cat "$work/lost.err")"

# The guard's folders taken by another user: a folder of ours under the cache folder holds it.
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$work/run3/morvane" "$work/tmp/morvane-0" "$work/home"
  chown 65534:65534 "$work/run3/morvane" "$work/tmp/morvane-0"
  chmod 700 "$work/run3" "$work/run3/morvane" "$work/tmp/morvane-0"
  export XDG_RUNTIME_DIR=$work/run3 HOME=$work/home
  unset XDG_CACHE_HOME
  "$work/prog/Morvane" >"$work/guarded.log" 2>&1 &
  guarded=$!
  pids+=("$guarded")
  win=$(timeout 90 xdotool search --sync --onlyvisible --name ' - MorvaneW$' | head -1)
  [ -n "$win" ] || fail "no window with the guard under the cache folder"
  timeout 90 "$work/prog/Morvane" >"$work/guarded2.log" 2>&1
  rc=$?
  [ "$rc" = 0 ] || fail "a second start beside the cache-folder guard ended with $rc"
  count=$(xdotool search --onlyvisible --name ' - MorvaneW$' | wc -l)
  [ "$count" = 1 ] || fail "$count windows with the guard under the cache folder"
  ls -d "$work/home/.cache"/morvane-* >/dev/null 2>&1 || fail "no guard folder under the cache"
  kill "$guarded" 2>/dev/null
  wait "$guarded" 2>/dev/null
  # With the cache folder open to everybody no folder is safe: the workbench says so.
  chmod 777 "$work/home/.cache"
  "$work/prog/Morvane" >"$work/unguarded.log" 2>&1 &
  unguarded=$!
  pids+=("$unguarded")
  for _ in $(seq 600); do
    grep -q '二重起動' "$work/unguarded.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '二重起動' "$work/unguarded.log" || fail "no message for a start without a guard"
  kill "$unguarded" 2>/dev/null
  wait "$unguarded" 2>/dev/null
  echo "e2e: the guard fell back to the cache folder; without a safe folder the user is told"
fi

echo "e2e: ok"
