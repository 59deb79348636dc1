#!/usr/bin/env bash
# Draws docs/screenshot.png: the map beside the demo game on a private Xvfb.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default build/release, built by scripts/run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

. scripts/xvfb.sh
velmap_start_xvfb

coproc DEMO { exec "$build/tools/standin/velmap-standin" --scenario demo; }
read -r -t 10 ready <&"${DEMO[0]}"
"$build/app/velmap" &
map=$!
cleanup() {
    kill "$map" "$DEMO_PID" 2>/dev/null || true
    velmap_stop_xvfb
}
trap cleanup EXIT

window=
for _ in $(seq 50); do
    window=$(xdotool search --onlyvisible --pid "$map" 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "the map window did not appear" >&2; exit 1; }

# Let the demo drive a while so the trail has points, then a key that names no command redraws.
sleep 20
xdotool key --window "$window" q
sleep 1
import -window "$window" docs/screenshot.png
echo "wrote docs/screenshot.png"
