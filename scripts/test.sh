#!/usr/bin/env bash
# Installs what is missing, builds everything, runs the fuzz targets for a short while under
# ASan and UBSan, then every test (unit, GUI offscreen, end-to-end under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
scripts/fuzz.sh "${MORVANE_FUZZ_SECONDS:-10}"
cd "${MORVANE_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)"
