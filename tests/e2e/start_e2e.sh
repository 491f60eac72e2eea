#!/usr/bin/env bash
# The first start builds the three programs and what they stage, not the tests: start.sh asks
# the build for the target morvane_programs, and that target's commands compile no test,
# benchmark or fuzz code.
# Usage: start_e2e.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
bin=$2

fail() {
  echo "e2e-start: FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# start.sh and build.sh in a tree of their own, with a set-up that does nothing and a cmake
# that records its arguments and stages a stand-in program.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$src/scripts/start.sh" "$src/scripts/build.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/setup.sh"
cat >"$work/bin/cmake" <<FAKE
#!/bin/sh
echo "\$*" >>"$work/cmake.log"
mkdir -p build/stage
printf '#!/bin/sh\necho "started \$*" >"$work/started.log"\n' >build/stage/Morvane
chmod +x build/stage/Morvane
FAKE
chmod +x "$work/tree/scripts/"*.sh "$work/bin/cmake"
PATH="$work/bin:$PATH" bash "$work/tree/scripts/start.sh" one.mak >"$work/start.log" 2>&1 ||
  fail "start.sh: $(cat "$work/start.log")"
build_line=$(grep -- '--build' "$work/cmake.log") || fail "start.sh did not build: $(cat "$work/cmake.log")"
case " $build_line " in
  *" --target morvane_programs "*) ;;
  *) fail "start.sh builds more than the programs: cmake $build_line" ;;
esac
[ "$(cat "$work/started.log" 2>/dev/null)" = "started one.mak" ] || fail "the staged program was not started with the argument"

# The target's commands: the three programs are linked; no test, benchmark or fuzz code.
ninja -C "$bin" -t commands morvane_programs >"$work/commands" || fail "no target morvane_programs"
for prog in stage/Morvane stage/runhost stage/tools/lineleap; do
  grep -q -- "-o $prog " "$work/commands" || fail "morvane_programs does not link $prog"
done
if grep -E '_test\.cpp|gtest|/fuzz/|/bench/|/tests/' "$work/commands" | head -3 | grep .; then
  fail "morvane_programs builds test code"
fi
all=$(ninja -C "$bin" -t commands all | wc -l)
programs=$(wc -l <"$work/commands")
echo "e2e-start: ok ($programs of $all commands)"
