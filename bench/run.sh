#!/usr/bin/env bash
# Builds the benchmarks (every bench/NAME_bench.cpp) into build/ and runs each, printing its
# figures. MORVANE_BUILD_DIR picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${MORVANE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${MORVANE_BUILD_TYPE:-RelWithDebInfo} \
  -DMORVANE_WERROR=ON >/dev/null
shopt -s nullglob
targets=()
for src in bench/*_bench.cpp; do targets+=("$(basename "$src" .cpp)"); done
[ ${#targets[@]} -gt 0 ] || { echo "bench: no benchmarks"; exit 0; }
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}"
for t in "${targets[@]}"; do
  echo "bench: $t"
  "$BUILD_DIR/bench/$t"
done
