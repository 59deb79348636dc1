#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux build under Xvfb, its Debian
# package, then the Windows build under Wine (the game link, and velmap.exe against the static Qt
# of scripts/qt-mingw.sh, built once per machine).
#   VELMAP_TEST_MINUTES  when the Qt build must be done for the run to stay inside CI's time
#                        (default 75): a build still going then stops, resumes on the next run,
#                        and velmap.exe goes untested this time
set -euo pipefail
cd "$(dirname "$0")/.."
run_started=$(date +%s)

bash scripts/install-deps.sh scripts/packages/base.txt
if [ -f scripts/packages/wine.txt ]; then
    bash scripts/install-deps.sh --no-install-recommends scripts/packages/wine.txt
fi

jobs=$(nproc)
# Objects are kept per machine beside the cross-built libraries, so that a run after the first
# compiles only what changed. The builds of Qt and its kin stay out of it: they are cached whole.
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/velmap
if command -v ccache >/dev/null; then
    export CCACHE_DIR=$cache_root/ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    mkdir -p "$CCACHE_DIR"
    ccache --max-size=6G >/dev/null
    ccache --zero-stats >/dev/null
fi
without_ccache() { env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER "$@"; }

cmake --preset ci
cmake --build --preset ci -j "$jobs"

# What the later stages build is built while the Linux tests run: most of those wait for the game
# window's lock and leave the cores idle. At the lowest priority, so that the tests keep their
# timing. Each stage still builds its own targets, which is then quick, and shows its own errors.
asan_targets="gamelink_tests gamelink_property_tests linuxmemory_tests velmap_standin mkmap_tests
    velmap_mkmap velmap_serve serve_tests gamesave_tests TrailTest GameSessionTest SaveSourceTest"
# Each fuzz target as its folder under tests/ and its name; a reader's target of its own joins here.
fuzz_targets="gamelink/gamelink_fuzz gamesave/gamesave_fuzz"
configure_fuzz() {
    CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELMAP_LINK_ONLY=ON >/dev/null
}
prebuild() {
    cmake --preset asan >/dev/null
    # shellcheck disable=SC2086 # one target a word
    cmake --build --preset asan -j "$jobs" --target $asan_targets
    configure_fuzz
    for target in $fuzz_targets; do
        cmake --build build/fuzz -j "$jobs" --target "${target##*/}"
    done
    # Where Qt for MinGW is still to be built, its budget decides later what is cross-built.
    if [ -f scripts/wine-tests.sh ] && bash scripts/qt-mingw.sh --complete; then
        bash scripts/mingw-libs.sh
        cmake --preset mingw >/dev/null
        cmake --build --preset mingw -j "$jobs"
    fi
}
mkdir -p build
prebuild_started=$(date +%s)
(
    renice -n 19 -p "$BASHPID" >/dev/null
    prebuild </dev/null >build/prebuild.log 2>&1
) &
prebuild_pid=$!

. scripts/xvfb.sh
velmap_start_xvfb
echo "Tests run on display $DISPLAY"

status=0
# A test that fails beside the others' load is run again alone: both runs are printed, and only
# a second failure fails the run.
run_ctest() {
    local preset=$1
    shift
    if ! ctest --preset "$preset" -j "$jobs" --output-on-failure "$@" </dev/null; then
        echo "-- Failed tests ($preset), run again one at a time"
        if ctest --preset "$preset" --rerun-failed --output-on-failure </dev/null; then
            echo "PASSED ON THE SECOND RUN ($preset; above: the first run's failures)"
        else
            return 1
        fi
    fi
}
run_ctest ci || status=1

echo "== Debian package: built, checked, installed into a throwaway root, run, removed =="
bash scripts/package-tests.sh build/ci || status=1

echo "== The Linux players' folder: built, then run in a root of the host's libraries alone =="
if portable=$(bash scripts/portable.sh build/ci | tail -n 1); then
    /usr/bin/python3 tests/scripts/portable_test.py "$portable" \
        --standin build/ci/tools/standin/velmap-standin || status=1
else
    status=1
fi

if [ -x build/ci/bench/link_bench ]; then
    echo "== Benchmark (short run) =="
    build/ci/bench/link_bench --benchmark_min_time=0.05 || status=1
fi
if [ -x build/ci/bench/save_bench ]; then
    echo "== Benchmark: one save read (short run) =="
    build/ci/bench/save_bench --benchmark_min_time=0.05 || status=1
fi
if [ -x build/ci/bench/map_bench ]; then
    echo "== Benchmark: map load (short run) =="
    build/ci/bench/map_bench --benchmark_min_time=0.05 || status=1
fi
if [ -x build/ci/bench/route_bench ]; then
    echo "== Benchmark: the route's solver on TSPLIB instances and the demo world =="
    build/ci/bench/route_bench || status=1
fi
if [ -x build/ci/bench/serve_bench ]; then
    echo "== velmap-serve with 16 live clients (short run; the full one is 30 s) =="
    build/ci/bench/serve_bench --seconds 3 || status=1
fi

if wait "$prebuild_pid"; then
    echo "== Built beside the Linux tests: the sanitizer, fuzz and cross builds ($(($(date +%s) - prebuild_started)) s) =="
else
    echo "== The builds beside the Linux tests stopped; each stage builds its own now =="
    tail -n 20 build/prebuild.log
fi

# The code that parses what other programs and files hand us runs again under the sanitizers.
echo "== Sanitizers: the game link, the map maker and velmap-serve =="
cmake --preset asan >/dev/null
# shellcheck disable=SC2086 # one target a word
cmake --build --preset asan -j "$jobs" --target $asan_targets
run_ctest asan -E '_NOT_BUILT|^desktop[.]|^app[.]|^webmap[.]|^docs[.]' || status=1

echo "== Fuzzing (clang libFuzzer, bounded) =="
configure_fuzz
fuzz_names=()
for target in $fuzz_targets; do
    fuzz_names+=("${target##*/}")
done
cmake --build build/fuzz -j "$jobs" --target "${fuzz_names[@]}"
# A new seed each run covers more ground over time; printed, so that a failure can be repeated.
fuzz_seed=${VELMAP_FUZZ_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) % 2147483646 + 1 ))}
echo "Fuzz seed: $fuzz_seed (repeat with VELMAP_FUZZ_SEED=$fuzz_seed bash scripts/test.sh)"
for target in $fuzz_targets; do
    name=${target##*/}
    if build/fuzz/tests/"$target" -max_total_time=15 -seed="$fuzz_seed" \
        >build/fuzz/"$name".log 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE' build/fuzz/"$name".log | sed "s/^/$name: /"
    else
        tail -n 40 build/fuzz/"$name".log
        echo "Fuzzing $name failed with seed $fuzz_seed"
        status=1
    fi
done

untested=
if [ -f scripts/wine-tests.sh ]; then
    wine_stage=()
    if [ -f scripts/qt-mingw.sh ]; then
        budget=$((${VELMAP_TEST_MINUTES:-75} * 60 - ($(date +%s) - run_started)))
        echo "== Qt for MinGW: built once per machine and cached (may take until ${budget} s from now) =="
        qt_status=0
        if [ "$budget" -gt 0 ]; then
            without_ccache timeout "$budget" bash scripts/qt-mingw.sh || qt_status=$?
        else
            qt_status=124
        fi
        case $qt_status in
            0) wine_stage=(--app) ;;
            124)
                untested="velmap.exe NOT TESTED: the Qt build for it did not finish within this run's time; it resumes on the next run (scripts/qt-mingw.sh)"
                echo "$untested"
                ;;
            *) status=1 ;;
        esac
    fi
    echo "== Windows build under Wine =="
    bash scripts/wine-tests.sh "${wine_stage[@]}" || status=1
fi

if command -v ccache >/dev/null; then
    echo "== Object cache: $(ccache --print-stats | awk -F'\t' '$1=="direct_cache_hit"||$1=="preprocessed_cache_hit"{h+=$2} $1=="cache_miss"{m=$2} END{print h+0 " hits, " m+0 " compiled"}') =="
fi
echo "== Test run took $(($(date +%s) - run_started)) s =="
if [ -n "$untested" ]; then echo "$untested"; fi
exit $status
