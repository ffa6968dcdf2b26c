#!/usr/bin/env bash
# Installs the Debian packages the project needs (only when one is missing), then configures
# and builds the project.
# Usage: scripts/setup.sh [build-dir] [extra CMake arguments...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qt3d5-dev qtconnectivity5-dev libqcustomplot-dev
  rapidjson-dev zlib1g-dev libsdbus-c++-dev dbus-daemon python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev xvfb xauth libgl1-mesa-dri fonts-wqy-microhei poppler-utils
)

bash "$root/scripts/install_packages.sh" "${packages[@]}"

cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel
