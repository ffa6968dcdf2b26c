#!/usr/bin/env bash
# Installs what is missing, builds (through setup.sh) and starts the GUI program on the
# simulated sensors.
# Usage: scripts/run.sh [extra CMake arguments...]; TRELVANO_BUILD_DIR picks the build tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVANO_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh" "$build" "$@"
TRELVANO_BLE_BACKEND=sim exec "$build/bin/TrelvanoBLE"
