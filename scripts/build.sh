#!/usr/bin/env bash
# Configures and builds into build/: the given targets, or everything (the workbench, the
# console tools and the tests) when none is given. The staged program folder is build/stage;
# the target morvane_programs builds only the three programs and what they stage.
#
#   scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${MORVANE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${MORVANE_BUILD_TYPE:-RelWithDebInfo} \
  -DMORVANE_WERROR=ON >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
