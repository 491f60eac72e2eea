#!/usr/bin/env bash
# Takes the README's pictures of the staged workbench on an X server of its own: the main
# window with the example catalogue, the log after the example project's failed build, and
# the find bar over that log.
# Usage: scripts/screenshots.sh [OUT_DIR]   (default docs/images; build first)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/images}
stage=build/stage
grab=build/tests/e2e/mrv_screen_grab
[ -x "$stage/Morvane" ] && [ -x "$grab" ] || { echo "screenshots: build first" >&2; exit 1; }
export LC_ALL=C.UTF-8
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset: else the server resets when its last client leaves, and a start at that moment
# cannot connect.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 100); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
cp -a "$stage" "$work/prog"
# The staged catalogue names the stage's own folders in full: the copy builds in its own.
sed -i "s|^WorkFolder=$(cd "$stage" && pwd)/|WorkFolder=$work/prog/|" "$work/prog/Morvane.ini"
mkdir -p "$work/config/Fenwarde" "$work/run" "$work/tmp"
chmod 700 "$work/run"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# The first project (hello) selected at start.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"Last_ApTreeIndex"=dword:00000001\r\n\r\n' \
  >"$work/config/Fenwarde/Morvane.reg"
openbox >/dev/null 2>&1 &
pids+=("$!")
"$work/prog/Morvane" >/dev/null 2>&1 &
pids+=("$!")
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^hello - MorvaneW$' | head -1)
sleep 1
"$grab" "$out/main-window.png" "$win" >/dev/null
# F8 runs the make command; Enter answers its question when the settings ask one.
xdotool windowactivate --sync "$win" key F8
# The question is captioned like the main window.
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^hello - MorvaneW$' | grep -vx "$win" | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { echo "screenshots: the make command asked nothing" >&2; exit 1; }
xdotool windowactivate --sync "$box" key Return
sleep 5
"$grab" "$out/failed-build-log.png" "$win" >/dev/null
# Ctrl+F in the log opens the find bar under it; what is typed is found and marked.
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 60 error
sleep 1
"$grab" "$out/find-bar.png" "$win" >/dev/null
echo "screenshots: $out/main-window.png $out/failed-build-log.png $out/find-bar.png"
