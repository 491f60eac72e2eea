#!/usr/bin/env bash
# Configures and builds the workbench, the console tools and the tests into build/.
# The staged program folder is build/stage.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${MORVANE_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${MORVANE_BUILD_TYPE:-RelWithDebInfo} \
  -DMORVANE_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
