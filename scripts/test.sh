#!/usr/bin/env bash
# Sets everything up (packages, configure, build) and runs every test; the GUI tests get a
# virtual display.
# Usage: scripts/test.sh [extra CMake arguments...]; TRELVANO_BUILD_DIR picks the build tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVANO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh" "$build" "$@"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
