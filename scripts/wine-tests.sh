#!/usr/bin/env bash
# Cross-builds the game link and velmap-serve.exe for Windows and runs their tests as Windows
# programs under Wine, in a fresh prefix that is removed afterwards: the server's TCP tests beside
# the Windows stand-in, and Ctrl+C typed at its console. Then compares what the Windows provider
# sees of the Windows stand-in with what the Linux build sees of the same scenario.
# With --app also velmap.exe and velmap-mkmap.exe against the static Qt of scripts/qt-mingw.sh:
# the map maker's tests, the player folder's zip, then velmap.exe beside the Windows stand-in
# under Wine's X11 driver on a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
with_app=0
for argument in "$@"; do
    case $argument in
        --app) with_app=1 ;;
        *)
            echo "usage: wine-tests.sh [--app]" >&2
            exit 2
            ;;
    esac
done
started=$(date +%s)
phase_started=$started
# Prints how long the phase that just ended took.
phase_done() {
    local now
    now=$(date +%s)
    echo "   ($1: $((now - phase_started)) s)"
    phase_started=$now
}

wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/velmap-wine.XXXXXX")
export WINEPREFIX
work=$(mktemp -d "${TMPDIR:-/tmp}/velmap-wine-work.XXXXXX")

standin_pid=
standin_fd=
cleanup() {
    stop_standin || true
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$work"
    if declare -F velmap_stop_xvfb >/dev/null; then velmap_stop_xvfb; fi
}
trap cleanup EXIT

# Starts a stand-in game in the background, its stdin a pipe we hold; waits for "ready".
start_standin() {
    local out=$1
    shift
    rm -f "$work/in"
    mkfifo "$work/in"
    "$@" <"$work/in" >"$out" 2>>"$work/standin.err" &
    standin_pid=$!
    exec {standin_fd}>"$work/in"
    for _ in $(seq 300); do
        grep -q '^ready' "$out" 2>/dev/null && return 0
        kill -0 "$standin_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "stand-in did not start: $*" >&2
    cat "$work/standin.err" >&2
    return 1
}

stop_standin() {
    [ -n "$standin_pid" ] || return 0
    if [ -n "$standin_fd" ]; then
        echo quit >&"$standin_fd" || true
        exec {standin_fd}>&-
        standin_fd=
    fi
    wait "$standin_pid" || true
    standin_pid=
}

# One server for the whole run: each program then starts in a fraction of a second.
# Its background services start with the first program; let them start here, where they
# cannot hold on to the output pipe of a test.
start_wine_server() {
    "$wineserver" -w
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine" wineboot </dev/null >/dev/null 2>&1
}

echo "-- Wine prefix $WINEPREFIX"
# Wine's helper processes inherit our descriptors: keep them away from any pipe.
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
start_wine_server
phase_done "prefix"

# The mingw preset builds what mingw-serve does (the game link, velmap-serve.exe, their tests and
# the stand-in) and the programs that need Qt beside them: one build of each either way.
preset=mingw-serve
bash scripts/mingw-libs.sh
if [ $with_app -eq 1 ]; then
    preset=mingw
    bash scripts/qt-mingw.sh
fi
echo "-- Cross build ($preset preset)"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
phase_done "cross build"

status=0
echo "-- Tests under Wine"
# Now and then, on a loaded machine, Wine fails to start a program at all. A test that fails runs
# once more, alone, with its output; it fails the stage unless that run passes, and either way
# it is named below.
if ! ctest --preset "$preset" -j "$(nproc)" </dev/null; then
    echo "-- Failed tests, run again one at a time"
    if ctest --preset "$preset" --rerun-failed --output-on-failure </dev/null; then
        echo "PASSED ON THE SECOND RUN (above: the first run's failures)"
    else
        status=1
    fi
fi
phase_done "tests"

echo "-- velmap-serve.exe at a terminal: Ctrl+C"
# Wine's console sits on the terminal the test makes; Ctrl+C typed there reaches the program.
/usr/bin/python3 tests/webmap/console_test.py --images "Z:$PWD/images" -- \
    "$wine" "build/$preset/webmap/velmap-serve.exe" || status=1
phase_done "console"

if [ $with_app -eq 1 ]; then
    echo "-- The zip for players"
    cmake --build --preset "$preset" --target velmap_windows_zip >/dev/null
    zip=$(ls build/$preset/velmap-*-windows.zip)
    /usr/bin/python3 tests/winapp/player_folder_test.py --zip "$zip" --source "$PWD" \
        --wine "$wine" || status=1
    phase_done "zip"
fi

echo "-- Windows provider against the Linux build"
probe_win=build/$preset/tools/linkprobe/velmap_linkprobe.exe
probe_linux=build/ci/tools/linkprobe/velmap_linkprobe
if [ ! -x "$probe_linux" ]; then
    [ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
    cmake --build build/ci --target velmap_linkprobe
fi
canonical() { tr -d '\r' <"$1"; }

"$probe_linux" --image >"$work/linux-image.txt" || true
start_standin "$work/win-standin.out" "$wine" build/$preset/tools/winstandin/velmap_winstandin.exe
"$wine" "$probe_win" </dev/null >"$work/win-live.raw" 2>&1 || true
stop_standin
canonical "$work/win-live.raw" >"$work/win-live.txt"
if diff -u "$work/linux-image.txt" "$work/win-live.txt"; then
    echo "Windows stand-in through the Windows provider equals the memory image ($(grep -c '^item' "$work/win-live.txt") items, $(grep -c '^teleport' "$work/win-live.txt") teleports)"
else
    echo "FAILED: the Windows provider differs from the memory image" >&2
    status=1
fi

standin_linux=build/ci/tools/standin/velmap-standin
if [ -x "$standin_linux" ]; then
    if [ -z "${DISPLAY:-}" ]; then
        . scripts/xvfb.sh
        velmap_start_xvfb
    fi
    start_standin "$work/linux-standin.out" "$standin_linux"
    "$probe_linux" >"$work/linux-live.txt" 2>&1 || true
    stop_standin
    if diff -u "$work/linux-live.txt" "$work/win-live.txt"; then
        echo "Linux provider on the Linux stand-in equals Windows provider on the Windows stand-in"
    else
        echo "FAILED: the Linux and Windows providers differ" >&2
        status=1
    fi
else
    echo "(no Linux stand-in built: compared with the memory image only)"
fi

phase_done "provider comparison"

# Figures, not checks: what a refresh costs through each provider beside its own stand-in.
echo "-- Reads per refresh: Windows provider under Wine, then Linux provider"
"$wine" build/$preset/bench/link_bench.exe </dev/null 2>&1 | tr -d '\r' || true
if [ -x "$standin_linux" ]; then
    cmake --build build/ci --target link_bench >/dev/null
    build/ci/bench/link_bench --benchmark_filter='RefreshLinux' --benchmark_min_time=1 || true
fi
phase_done "reads per refresh"

if [ $with_app -eq 1 ]; then
    cmake --build build/ci --target WineAppTest

    echo "-- velmap.exe under Wine's X11 driver"
    # Its own X server: the test reads the screen and types into windows found by title.
    if declare -F velmap_stop_xvfb >/dev/null; then velmap_stop_xvfb; fi
    . scripts/xvfb.sh
    velmap_start_xvfb
    # Wine's null driver shows no windows: the X11 driver, Wine's default, from here on.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    "$wine" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f </dev/null >/dev/null 2>&1
    start_wine_server
    VELMAP_WINE=$wine \
        VELMAP_WIN_APP=$PWD/build/mingw/velmap-windows/velmap.exe \
        VELMAP_WIN_STANDIN=$PWD/build/mingw/tools/winstandin/velmap_winstandin.exe \
        VELMAP_WIN_PROBE=$PWD/build/mingw/tools/winprobe/velmap_winprobe.exe \
        QT_QPA_PLATFORM=xcb \
        build/ci/tests/winapp/WineAppTest </dev/null || status=1
    phase_done "velmap.exe under Wine"
fi

echo "-- Wine stage took $(($(date +%s) - started)) s"
exit $status
