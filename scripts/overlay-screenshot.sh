#!/usr/bin/env bash
# Draws docs/overlay.png: the overlay over the demo game's window, which fills the screen, with
# xcompmgr blending it, and the map window beside it, on a private Xvfb.
# Usage: scripts/overlay-screenshot.sh [BUILD_DIR]   (default build/release, built by scripts/run.sh)
# Needs openbox, xcompmgr, xdotool and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

n=${VELMAP_FIRST_DISPLAY:-90}
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
    n=$((n + 1))
done
Xvfb ":$n" -screen 0 1280x720x24 +extension Composite -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$n"
pids=()
cleanup() {
    kill "${pids[@]}" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

openbox --sm-disable &
pids+=($!)
xcompmgr &
pids+=($!)
sleep 1

coproc DEMO { exec "$build/tools/standin/velmap-standin" --scenario demo; }
pids+=("$DEMO_PID")
read -r -t 10 _ <&"${DEMO[0]}"
game=$(xdotool search --name '^GTA: San Andreas$' | head -n1)
# The whole screen, as a game's window takes it.
xdotool windowmove "$game" 0 0 windowsize "$game" 100% 100%

"$build/app/velmap" --live-view --reset-window &
pids+=($!)
map=
for _ in $(seq 50); do
    map=$(xdotool search --onlyvisible --pid "${pids[-1]}" --name 'GTA:SA' 2>/dev/null | head -n1) && [ -n "$map" ] && break
    sleep 0.2
done
[ -n "$map" ] || { echo "the map window did not appear" >&2; exit 1; }
# Right of the overlay, which sits at the middle of the left edge, and wide enough for its title.
xdotool windowmove "$map" 620 60 windowsize "$map" 640 600
# The route on, then the overlay beside the map.
xdotool windowfocus --sync "$map" key r o
sleep 15
import -window root docs/overlay.png
echo "wrote docs/overlay.png"
