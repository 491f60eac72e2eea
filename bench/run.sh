#!/usr/bin/env bash
# Builds the benchmarks (every bench/NAME_bench.cpp) into build/ and runs each, printing its
# figures. A new NAME_bench.cpp is picked up without editing this script.
#   bench/run.sh              every benchmark
#   bench/run.sh runhost ini  only the named ones (NAME without _bench)
# MORVANE_BUILD_DIR picks another build folder, MORVANE_JOBS the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${MORVANE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${MORVANE_BUILD_TYPE:-RelWithDebInfo} \
  -DMORVANE_WERROR=ON >/dev/null
shopt -s nullglob
targets=()
if (($# > 0)); then
  for n in "$@"; do targets+=("${n%_bench}_bench"); done
else
  for src in bench/*_bench.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
[ ${#targets[@]} -gt 0 ] || { echo "bench: no benchmarks"; exit 0; }
cmake --build "$BUILD_DIR" -j"${MORVANE_JOBS:-4}" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
  echo "bench: $t"
  MORVANE_STAGE_DIR="$PWD/$BUILD_DIR/stage" "$BUILD_DIR/bench/$t" || status=1
done
exit $status
