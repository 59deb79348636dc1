#!/usr/bin/env bash
# Installs what is missing, builds, and starts the map beside the demo game.
#   scripts/run.sh           the map and the demo game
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

demo_pid=
if [ $demo -eq 1 ]; then
    build/release/tools/standin/velmap-standin --scenario demo </dev/null >/dev/null &
    demo_pid=$!
    trap 'kill $demo_pid 2>/dev/null || true' EXIT
    sleep 1
fi

# The map reads its images from images/ below the current directory.
build/release/app/velmap "$@"
