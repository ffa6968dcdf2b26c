#!/usr/bin/env bash
# Makes the README's screenshots from the running program on the simulated sensors, under a
# virtual display of 1920x1080: docs/images/main-window.png (the search results) and
# docs/images/device-tab.png (Sensor_01's device tab streaming real-time data into a recording).
# The program runs from a copy of build/bin with ports and a runtime folder of its own, so a
# running instance neither stops it nor gets its commands. The clicks follow the window's layout
# at that size; each step checks what the program printed or wrote, so a click that missed stops
# the script with a message.
# Usage: scripts/screenshots.sh; TRELVANO_BUILD_DIR picks the build tree.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVANO_BUILD_DIR:-$root/build}

if [ "${1:-}" != --on-display ]; then
  bash "$root/scripts/setup.sh" "$build"
  bash "$root/scripts/install_packages.sh" xdotool imagemagick
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --on-display
fi

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -a "$build/bin/." "$work/"
rm -f "$work/config.json"
tx_port=$((40000 + RANDOM % 10000))
printf '{"serverTxPort": %d, "serverRxPort": %d}\n' "$tx_port" $((tx_port + 10000)) >"$work/config.json"
mkdir -m 700 "$work/runtime"

# Waits up to $1 seconds until the command after it succeeds; stops the script with $2 otherwise.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 4))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.25
  done
  echo "screenshots: $what did not happen; the program printed:" >&2
  tail -n 20 "$work/program.log" >&2
  exit 1
}
printed() { grep -q "$1" "$work/program.log"; }
recording_grows() {
  local file
  file=$(ls "$work"/ExportAnimation/*.csv 2>/dev/null | head -1)
  # Its rows end in a carriage return alone.
  [ -n "$file" ] && [ "$(tr -cd '\r' <"$file" | wc -c)" -gt 100 ]
}
click() { xdotool mousemove "$1" "$2" click 1; }

XDG_RUNTIME_DIR="$work/runtime" TRELVANO_BLE_BACKEND=sim "$work/TrelvanoBLE" >"$work/program.log" 2>&1 &
program_pid=$!

wait_for 60 "the main window" xdotool search --name '^Trelvano BLE'
window=$(xdotool search --name '^Trelvano BLE' | head -1)
# No window manager maximises it under Xvfb.
xdotool windowmove "$window" 0 0 windowsize "$window" 1920 1080
wait_for 30 "the search" printed "This time all ble"
sleep 2
mkdir -p "$root/docs/images"
import -window root "$root/docs/images/main-window.png"

click 481 138 # 连接 of Sensor_01, the first row
wait_for 30 "the connect" printed "regist notify callback"
sleep 1
click 1329 426 # the panel tab 实时数据
sleep 1
click 1423 642 # 发送: the rate and content request
sleep 1
click 670 785 # 开始记录数据
wait_for 30 "the recording" recording_grows
sleep 2
import -window root "$root/docs/images/device-tab.png"
echo "screenshots: docs/images/main-window.png and docs/images/device-tab.png"
