#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux build under Xvfb, then the
# Windows build of the game link under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh scripts/packages/base.txt
if [ -f scripts/packages/wine.txt ]; then
    bash scripts/install-deps.sh --no-install-recommends scripts/packages/wine.txt
fi

jobs=$(nproc)
cmake --preset ci
cmake --build --preset ci -j "$jobs"

. scripts/xvfb.sh
velmap_start_xvfb
echo "Tests run on display $DISPLAY"

status=0
ctest --preset ci -j "$jobs" || status=1

if [ -x build/ci/bench/link_bench ]; then
    echo "== Benchmark (short run) =="
    build/ci/bench/link_bench --benchmark_min_time=0.05 || status=1
fi

if [ -f scripts/wine-tests.sh ]; then
    echo "== Windows build under Wine =="
    bash scripts/wine-tests.sh || status=1
fi

exit $status
