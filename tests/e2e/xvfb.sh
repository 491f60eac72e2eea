# Sourced by the end-to-end scripts: start_xvfb starts an X server of the test's own in "$work",
# adds it to "pids" and sets "display". The server picks a free display itself (-displayfd), so
# parallel runs never share one; -noreset, else the server resets when its last client leaves
# and a start at that moment cannot connect. Calls the script's fail when none starts.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  local xpid=$!
  pids+=("$xpid")
  display=""
  for _ in $(seq 600); do
    if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
      display=":$(head -1 "$work/display")"
      break
    fi
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] || fail "no Xvfb display could be started"
}
