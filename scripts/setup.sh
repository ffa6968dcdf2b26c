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
  rapidjson-dev zlib1g-dev libsdbus-c++-dev dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri fonts-wqy-microhei poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel
