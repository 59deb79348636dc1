#!/usr/bin/env bash
# Makes the Linux players' folder, velmap-VERSION-linux-x86_64.tar.gz: the three programs with the
# Qt and other libraries they load, Qt's plugins, the images, the page, the manual pages, a README
# and a menu entry, for a system that is not Debian (SteamOS has a read-only root). What the
# AppImage community's exclude list names (packaging/portable-exclude.txt) is the host's; all else
# is packed in lib/ and found through an RPATH relative to the programs, and a qt.conf.
# Usage: portable.sh [BUILD_DIR]   (default build/release, configured without tests when absent)
# Prints the tarball's path last.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
if [ ! -f "$build/CMakeCache.txt" ]; then
    [ "$build" = build/release ] || { echo "$build is not a configured build" >&2; exit 1; }
    cmake --preset release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target velmap velmap_serve velmap_mkmap velmap_map_blocks >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=velmap-$version-linux-x86_64
out=$build/portable
folder=$out/$name
stage=$out/stage
rm -rf "$out"
mkdir -p "$folder/lib" "$folder/plugins" "$folder/man/man1" "$folder/licences"

# What cmake --install puts in place, stripped: the folder is for players.
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null
programs=(velmap velmap-serve velmap-mkmap)
for program in "${programs[@]}"; do
    cp "$stage/usr/bin/$program" "$folder/"
done
cp -r "$stage/usr/share/velmap/images" "$stage/usr/share/velmap/web" "$folder/"
cp "$stage/usr/share/man/man1/"*.1.gz "$folder/man/man1/"
cp packaging/velmap.png "$folder/"
cp packaging/velmap.desktop "$folder/velmap.desktop.in"
cmake -DPROJECT_SOURCE_DIR="$PWD" -DPROJECT_VERSION="$version" \
    -DVELMAP_README_TEMPLATE="$PWD/packaging/linux-README.txt" -DVELMAP_README_LINE_ENDS=LF \
    -DVELMAP_README_OUTPUT="$folder/README.txt" -P cmake/players-readme.cmake
cp packaging/linux-add-to-menu.sh "$folder/add-to-menu.sh"
chmod +x "$folder/add-to-menu.sh"

qt_plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS)
for kind in platforms xcbglintegrations imageformats; do
    mkdir -p "$folder/plugins/$kind"
done
cp "$qt_plugins/platforms/libqxcb.so" "$folder/plugins/platforms/"
cp "$qt_plugins/xcbglintegrations/"*.so "$folder/plugins/xcbglintegrations/"
cp "$qt_plugins/imageformats/"*.so "$folder/plugins/imageformats/"
cat >"$folder/qt.conf" <<'EOF'
[Paths]
Prefix = .
Libraries = lib
Plugins = plugins
EOF

# The libraries: from each program and plugin along the libraries each one names (DT_NEEDED),
# stopping at the host's, whose own needs are the host's too.
declare -A excluded packed where
while read -r soname; do
    soname=${soname%%#*}
    soname=${soname//[[:space:]]/}
    [ -z "$soname" ] || excluded[$soname]=1
done <packaging/portable-exclude.txt
objects=("${programs[@]/#/$folder/}")
mapfile -t -O "${#objects[@]}" objects < <(find "$folder/plugins" -name '*.so')
# Where this machine's loader finds each library they load, directly or not.
while read -r soname _ path _; do
    [ -n "$path" ] && [ "$path" != "not" ] && where[$soname]=$path
done < <(ldd "${objects[@]}" | grep '=>')
queue=("${objects[@]}")
while [ ${#queue[@]} -gt 0 ]; do
    object=${queue[0]}
    queue=("${queue[@]:1}")
    while read -r soname; do
        [ -n "${excluded[$soname]:-}" ] || [ -n "${packed[$soname]:-}" ] && continue
        path=${where[$soname]:-}
        [ -n "$path" ] || { echo "portable: $object needs $soname, which is not found" >&2; exit 1; }
        cp -L "$path" "$folder/lib/$soname"
        packed[$soname]=$path
        queue+=("$folder/lib/$soname")
    done < <(readelf -d "$object" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
# DT_RPATH rather than RUNPATH: the loader takes it for the whole tree below a program, so that a
# library the folder packs is the one loaded also where a host's library without a search path of
# its own asks for it.
for program in "${programs[@]}"; do
    patchelf --force-rpath --set-rpath '$ORIGIN/lib' "$folder/$program"
done
for lib in "$folder/lib/"*; do
    chmod u+w "$lib"
    patchelf --force-rpath --set-rpath '$ORIGIN' "$lib"
done
find "$folder/plugins" -name '*.so' -exec patchelf --force-rpath --set-rpath '$ORIGIN/../../lib' {} \;

# The terms of what is packed: velmap's own, then each packed library's Debian package's.
cp packaging/copyright "$folder/licences/velmap.txt"
# dpkg knows a library by the path its package put it at, below /usr or not.
paths=()
for soname in "${!packed[@]}"; do
    paths+=("${packed[$soname]}" "$(realpath "${packed[$soname]}")")
done
mapfile -t packages < <(dpkg -S "${paths[@]}" 2>/dev/null | cut -d: -f1 | sort -u)
[ ${#packages[@]} -gt 0 ] || { echo "portable: dpkg knows none of the packed libraries" >&2; exit 1; }
for package in "${packages[@]}" libqt6core6 libjs-leaflet libjs-leaflet.markercluster \
    nlohmann-json3-dev; do
    cp "/usr/share/doc/$package/copyright" "$folder/licences/$package.txt"
done

tar -C "$out" -czf "$build/$name.tar.gz" "$name"
rm -rf "$stage"
echo "$build/$name.tar.gz"
