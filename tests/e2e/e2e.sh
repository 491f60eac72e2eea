# Sourced by the end-to-end scripts, after `set -uo pipefail`:
#   begin_e2e PREFIX   "fail" says "PREFIX: FAIL: ..." and ends the script; "$work" is a folder
#                      of the script's own, removed at exit once the processes in "pids" (and
#                      then whatever the script's cleanup_more ends) are ended.
#   stage_workbench STAGE
#                      an X server of the script's own (start_xvfb), the staged workbench copied
#                      to "$work/prog" and a session's folders under "$work", exported for all
#                      that the script starts.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

e2e_prefix=e2e
fail() {
  echo "$e2e_prefix: FAIL: $*" >&2
  exit 1
}

end_e2e() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  wait 2>/dev/null
  rm -rf "$work"
}

begin_e2e() {
  e2e_prefix=$1
  work=$(mktemp -d)
  pids=()
  trap end_e2e EXIT
  trap 'exit 1' INT TERM
}

stage_workbench() {
  start_xvfb
  cp -a "$1" "$work/prog"
  mkdir -p "$work/config/Fenwarde" "$work/run" "$work/tmp"
  chmod 700 "$work/run"
  export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
