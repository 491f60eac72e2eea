#!/usr/bin/env bash
# Runs every benchmark program of the build and prints its figures.
set -euo pipefail
BUILD_DIR=${MORVANE_BUILD_DIR:-build}
for b in "$BUILD_DIR"/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
