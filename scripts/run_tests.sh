#!/usr/bin/env bash
# Runs every test of a built tree as CI does: in parallel, the GUI tests on a virtual display.
# Usage: scripts/run_tests.sh build-dir [extra CTest arguments...]; TRELVANO_TEST_JOBS sets how
# many tests run at once (all cores unless given).
set -euo pipefail

build=$1
shift
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$build" --output-on-failure --parallel "${TRELVANO_TEST_JOBS:-$(nproc)}" --timeout 900 "$@"
