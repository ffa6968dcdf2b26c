#!/usr/bin/env bash
# Sets everything up (packages, configure, build) and runs every test; the GUI tests get a
# virtual display.
# Usage: scripts/test.sh [extra CMake arguments...]; TRELVANO_BUILD_DIR picks the build tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVANO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh" "$build" "$@"
bash "$root/scripts/run_tests.sh" "$build"
