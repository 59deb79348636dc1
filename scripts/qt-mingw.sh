#!/usr/bin/env bash
# Provides Qt 6 for the Windows cross build: Debian has none for MinGW, so this builds Debian's
# own Qt source statically for x86_64-w64-mingw32 and installs it into a cache outside the
# repository. Does nothing when the cache already holds a complete build.
#   qt-mingw.sh --complete  only says whether it does (exit 0) or not (exit 1)
#   VELMAP_QT_MINGW       where Qt goes (default ~/.cache/velmap/qt6-mingw-6.4.2)
#   VELMAP_QT_MINGW_WORK  source and build tree, removed after success (default: beside it)
#   VELMAP_QT_MINGW_JOBS  parallel build jobs (default: nproc)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

qt_version=6.4.2
prefix=${VELMAP_QT_MINGW:-$HOME/.cache/velmap/qt6-mingw-$qt_version}
work=${VELMAP_QT_MINGW_WORK:-$prefix.work}
jobs=${VELMAP_QT_MINGW_JOBS:-$(nproc)}
# Written last: a build that stopped half-way has no marker and counts as missing.
marker=$prefix/velmap-qt-complete

if [ "${1:-}" = --complete ]; then
    [ -f "$marker" ]
    exit
fi
if [ -f "$marker" ]; then
    echo "Qt for MinGW: complete in $prefix"
    exit 0
fi

. scripts/deb-source.sh
velmap_report "Qt for MinGW" 5
velmap_step_name="preparing $work"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

mkdir -p "$(dirname "$prefix")" "$work"
# Two runs at once would build into the same tree.
exec {lock_fd}>"$work.lock"
if ! flock -n "$lock_fd"; then
    echo "Qt for MinGW: another build holds $work.lock; waiting"
    flock "$lock_fd"
    if [ -f "$marker" ]; then
        echo "Qt for MinGW: complete in $prefix"
        exit 0
    fi
fi

velmap_step "packages"
bash scripts/install-deps.sh --no-install-recommends scripts/packages/qt-mingw.txt
# The host tools (moc, rcc, uic) come from Debian: the source must be the same release.
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case $host_version in
    "$qt_version"+*) ;;
    *)
        echo "Debian's qt6-base-dev-tools is $host_version, not Qt $qt_version" >&2
        false
        ;;
esac

velmap_step "source of qt6-base $host_version"
src=$work/qtbase-everywhere-src-$qt_version
if [ ! -f "$src/.velmap-unpacked" ]; then
    velmap_deb_source qt6-base "$host_version" "$src"
    touch "$src/.velmap-unpacked"
fi
echo "   $(du -sh "$src" | cut -f1) of source in $src"

velmap_step "configure"
build=$work/build
velmap_log=$work/configure.log
mkdir -p "$build"
# The bundled zlib, libpng, freetype, harfbuzz and pcre2: the cross compiler has none of them.
# Debian's source drops wintab.h, which tablet support includes.
cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=OFF \
    -DQT_BUILD_EXAMPLES=OFF \
    -DQT_BUILD_TESTS=OFF \
    -DINPUT_opengl=desktop \
    -DFEATURE_sql=OFF \
    -DFEATURE_dbus=OFF \
    -DFEATURE_concurrent=OFF \
    -DFEATURE_network=OFF \
    -DFEATURE_printsupport=OFF \
    -DFEATURE_xml=OFF \
    -DFEATURE_zstd=OFF \
    -DFEATURE_icu=OFF \
    -DFEATURE_vulkan=OFF \
    -DFEATURE_system_zlib=OFF \
    -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_system_libb2=OFF \
    -DFEATURE_tabletevent=OFF \
    >"$velmap_log" 2>&1
grep -E '^(Qt is now configured|-- Configuring done)' "$velmap_log" | sed 's/^/   /' || true

velmap_step "build"
velmap_log=$work/build.log
total=$(ninja -C "$build" -n 2>/dev/null | grep -c '^\[' || true)
echo "   $total steps on $jobs jobs; full output in $velmap_log"
# One line per 5 % or so: enough to see it move without flooding the test log.
NINJA_STATUS='[%f/%t] ' ninja -C "$build" -j "$jobs" 2>&1 | tee "$velmap_log" |
    awk -v t0="$velmap_started" 'match($0, /^\[[0-9]+\/[0-9]+\]/) {
             split(substr($0, 2, RLENGTH - 2), n, "/")
             every = int(n[2] / 20); if (every < 1) every = 1
             if (n[1] - last >= every || n[1] == n[2]) {
                 last = n[1]
                 printf "   step %d of %d (%d s)\n", n[1], n[2], systime() - t0
                 fflush()
             }
         }'

velmap_step "install"
velmap_log=$work/install.log
rm -rf "$prefix"
cmake --install "$build" >"$velmap_log" 2>&1
echo "   $(du -sh "$prefix" | cut -f1) installed in $prefix"
date -u +%FT%TZ >"$marker"
velmap_log=
rm -rf "$work"
echo "Qt for MinGW: built in $(($(date +%s) - velmap_started)) s"
