#!/usr/bin/env bash
# Provides the C and C++ libraries that velmap-serve.exe and velmap-mkmap.exe link and that Debian
# has no MinGW build of: libqrencode and libsquish, each built statically from Debian's own source
# of the installed version into a cache outside the repository, as scripts/qt-mingw.sh does Qt.
# Does nothing for a library whose cache already holds a complete build of that version.
#   VELMAP_MINGW_CACHE  where the libraries go, one folder each (default ~/.cache/velmap)
set -Eeuo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
. scripts/deb-source.sh

cache=${VELMAP_MINGW_CACHE:-$HOME/.cache/velmap}
velmap_report "MinGW libraries"

velmap_step_name=packages
bash scripts/install-deps.sh --no-install-recommends scripts/packages/qt-mingw.txt
mkdir -p "$cache"

# build NAME DEV-PACKAGE [CMAKE OPTION...]: NAME-mingw in the cache, from the source of the
# installed DEV-PACKAGE.
build() {
    local name=$1 package=$2
    shift 2
    local prefix=$cache/$name-mingw
    local work=$prefix.work
    # Written last, naming the version: a build that stopped half-way, or one of another
    # version, has no matching marker and counts as missing.
    local marker=$prefix/velmap-complete
    local version
    version=$(dpkg-query -W -f='${Version}' "$package")
    velmap_step_name="$name $version"
    if [ "$(cat "$marker" 2>/dev/null)" = "$package $version" ]; then
        echo "$name for MinGW: $version complete in $prefix"
        return 0
    fi
    exec {lock_fd}>"$prefix.lock"
    flock "$lock_fd"
    if [ "$(cat "$marker" 2>/dev/null)" = "$package $version" ]; then
        exec {lock_fd}>&-
        return 0
    fi
    local lib_started
    lib_started=$(date +%s)
    rm -rf "$work"
    mkdir -p "$work"
    velmap_step "source of $package $version"
    velmap_deb_source "$package" "$version" "$work/src" --upstream-if-no-debian-part
    velmap_step "building $name $version"
    velmap_log=$work/build.log
    cmake -S "$work/src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        "$@" >"$velmap_log" 2>&1
    cmake --build "$work/build" -j "$(nproc)" >>"$velmap_log" 2>&1
    rm -rf "$prefix"
    cmake --install "$work/build" >>"$velmap_log" 2>&1
    echo "$package $version" >"$marker"
    velmap_log=
    rm -rf "$work"
    exec {lock_fd}>&-
    echo "$name for MinGW: $version built in $(($(date +%s) - lib_started)) s into $prefix"
}

# The library alone: its command-line tool would want libpng.
build qrencode libqrencode-dev -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
# Without OpenMP: the map maker decodes a few hundred small tiles, and MinGW's libgomp would be
# one more runtime to link statically.
build squish libsquish-dev -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_EXTRA=OFF

echo "MinGW libraries: ready in $(($(date +%s) - velmap_started)) s"
