#!/usr/bin/env bash
# Installs what is missing, builds the three programs (not the tests: scripts/test.sh builds
# those), and starts the workbench from the staged program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh morvane_programs
exec "${MORVANE_BUILD_DIR:-build}/stage/Morvane" "$@"
