#!/usr/bin/env bash
# Installs what is missing, builds the programs, and starts the map beside the demo game.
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

if [ -z "${DISPLAY:-}" ]; then
    echo "No display: start velmap from a desktop session (DISPLAY is not set)." >&2
    exit 1
fi
# Said before the build, so that nobody waits minutes to learn that nothing can be shown.
no_display="No X display at $DISPLAY: start velmap from a desktop session, or run an X server there."
if ! xdpyinfo >/dev/null 2>&1; then
    echo "$no_display" >&2
    exit 1
fi

# Only what a player runs and installs: the tests are built by scripts/test.sh in its own
# presets. `cmake --install build/release` installs these.
cmake --preset release -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" \
    --target velmap velmap_serve velmap_mkmap velmap_standin

demo_pid=
fifos=
stop_demo() {
    if [ -n "$demo_pid" ]; then
        kill "$demo_pid" 2>/dev/null || true
    fi
    if [ -n "$fifos" ]; then
        rm -rf "$fifos"
    fi
}
trap stop_demo EXIT

if [ $demo -eq 1 ]; then
    # Named pipes rather than a coprocess: bash unsets a coprocess's variables when it ends,
    # and a demo that fails at once would take its pid away from the exit trap. The demo game
    # ends when its input closes, so it goes when this script goes.
    fifos=$(mktemp -d "${TMPDIR:-/tmp}/velmap-demo.XXXXXX")
    mkfifo "$fifos/in" "$fifos/out"
    build/release/tools/standin/velmap-standin --scenario demo <"$fifos/in" >"$fifos/out" &
    demo_pid=$!
    exec {demo_in}>"$fifos/in" {demo_out}<"$fifos/out"
    rm -rf "$fifos"
    fifos=
    ready=
    read -r -t 10 ready <&"$demo_out" || true
    case "$ready" in
    ready*) ;;
    *)
        if ! xdpyinfo >/dev/null 2>&1; then
            echo "$no_display" >&2
        else
            echo "The demo game did not start." >&2
        fi
        exit 1
        ;;
    esac
    : "$demo_in" # held open: the demo's input, closed when this script ends
fi

# The map reads its images from images/ below the current directory. Beside the demo it redraws
# by itself, so the drive shows without a key press.
options=()
if [ $demo -eq 1 ]; then
    options=(--live-view)
fi
build/release/app/velmap "${options[@]}" "$@"
