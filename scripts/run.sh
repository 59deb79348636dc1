#!/usr/bin/env bash
# Installs what is missing, builds, and starts the map beside the demo game.
#   scripts/run.sh           the map, with live view on, and the demo game
#   scripts/run.sh --no-demo the map alone, to run beside the real game
set -euo pipefail
cd "$(dirname "$0")/.."

demo=1
if [ "${1:-}" = "--no-demo" ]; then
    demo=0
    shift
fi

bash scripts/install-deps.sh scripts/packages/base.txt
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

if [ -z "${DISPLAY:-}" ]; then
    echo "No display: start velmap from a desktop session (DISPLAY is not set)." >&2
    exit 1
fi

if [ $demo -eq 1 ]; then
    # The demo game ends when its input closes, so it goes when this script goes.
    coproc DEMO { exec build/release/tools/standin/velmap-standin --scenario demo; }
    trap 'kill "$DEMO_PID" 2>/dev/null || true' EXIT
    read -r -t 10 ready <&"${DEMO[0]}" || true
    case "${ready:-}" in
    ready*) ;;
    *) echo "The demo game did not start." >&2; exit 1 ;;
    esac
fi

# The map reads its images from images/ below the current directory. Beside the demo it redraws
# by itself, so the drive shows without a key press.
options=()
if [ $demo -eq 1 ]; then
    options=(--live-view)
fi
build/release/app/velmap "${options[@]}" "$@"
