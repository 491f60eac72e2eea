#!/usr/bin/env bash
# Builds the benchmarks and runs each bench/NAME_bench program in turn, printing its figures.
#   bench/run.sh            every benchmark
#   bench/run.sh runhost    only the named ones (NAME without _bench)
# A new NAME_bench.cpp is picked up by the build and by this script without further edits.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${MORVANE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${MORVANE_BUILD_TYPE:-RelWithDebInfo} \
  -DMORVANE_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${MORVANE_JOBS:-4}"

names=("$@")
if ((${#names[@]} == 0)); then
  for src in bench/*_bench.cpp; do
    n=$(basename "$src" .cpp)
    names+=("${n%_bench}")
  done
fi
status=0
for n in "${names[@]}"; do
  echo "== ${n}_bench"
  MORVANE_STAGE_DIR="$PWD/$BUILD_DIR/stage" "$BUILD_DIR/bench/${n}_bench" || status=1
done
exit $status
