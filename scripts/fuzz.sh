#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz/ and runs each for
# the given number of seconds (default 60), seeded from fuzz/corpus/NAME. A target file may
# name its input size limit in a line "// max_len: N" (default 4096).
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
BUILD_DIR=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVANE_FUZZ=ON -DMORVANE_GUI=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
shopt -s nullglob
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  short=${name%_fuzz}
  max_len=$(sed -n 's#^// max_len: \([0-9]*\).*#\1#p' "$src" | head -1)
  work=$(mktemp -d)
  if [ -d "fuzz/corpus/$short" ]; then cp -r "fuzz/corpus/$short/." "$work/"; fi
  echo "fuzz: $name for ${SECONDS_EACH}s"
  "$BUILD_DIR/fuzz/$name" -max_total_time="$SECONDS_EACH" -max_len="${max_len:-4096}" \
    -print_final_stats=0 "$work" 2>"$work.log" || { tail -60 "$work.log"; exit 1; }
  tail -1 "$work.log"
  rm -rf "$work" "$work.log"
done
