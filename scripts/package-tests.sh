#!/usr/bin/env bash
# Builds the Debian package from a configured build and checks it as a user meets it: lintian,
# the desktop entry and AppStream validators, then an install into a throwaway root whose
# package database is a copy of this machine's (so dpkg checks the dependencies against what
# is really installed), the installed programs run from there, and the removal.
# Usage: package-tests.sh [BUILD_DIR]   (default build/ci; needs Xvfb, starts its own)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/ci}
work=$(mktemp -d /tmp/velmap-package.XXXXXX)
velmap_pid=
cleanup() {
    [ -z "$velmap_pid" ] || kill "$velmap_pid" 2>/dev/null || true
    if declare -F velmap_stop_xvfb >/dev/null; then velmap_stop_xvfb; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package test FAILED: $*" >&2
    exit 1
}
step() { echo "-- $*"; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
deb=$build/velmap_${version}_$(dpkg --print-architecture).deb

step "build the package"
rm -f "$build"/velmap_*.deb
if ! cmake --build "$build" --target package >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack"
fi
[ -f "$deb" ] || fail "$deb was not made"

step "control fields"
[ "$(dpkg-deb -f "$deb" Package)" = velmap ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not the project's $version"
# Libraries the programs link, so dpkg-shlibdeps has looked at both of them.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6openglwidgets6 libsquish0 libxcb-res0 libc6; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Whole in a variable: grep -q at the end of a pipe may stop its writer early.
description=$(dpkg-deb -f "$deb" Description)
grep -q "reads the game's memory" <<<"$description" ||
    fail "the description does not say that it reads the game's memory"

step "contents: what cmake --install puts in place, and nothing else"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/stage" && find . ! -type d | sed 's|^\.||' | sort) >"$work/installed"
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\.||' | sort >"$work/packaged"
diff -u "$work/installed" "$work/packaged" || fail "package and install tree differ"
expected=(/usr/share/applications/velmap.desktop
          /usr/share/icons/hicolor/256x256/apps/velmap.png
          /usr/share/metainfo/io.github.velmap.velmap.metainfo.xml
          /usr/share/doc/velmap/copyright /usr/share/doc/velmap/changelog.gz)
while read -r program; do
    expected+=("/usr/bin/$program")
done <"$build/velmap-programs.txt"
for image in images/*.png; do
    expected+=("/usr/share/velmap/$image")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/packaged" || fail "$path is not in the package"
done
# The web page files, wherever their program installs them.
if [ -d webmap/web ]; then
    while read -r page; do
        grep -q "/${page#webmap/web/}\$" "$work/packaged" || fail "$page is not in the package"
    done < <(find webmap/web -type f)
fi

step "desktop entry, AppStream data, copyright, lintian"
dpkg-deb -x "$deb" "$work/extract"
# Every file copied from another project is named by a Files paragraph of its own, with its
# holders and licence, not left under the project's own "Files: *".
copyright=$work/extract/usr/share/doc/velmap/copyright
mapfile -t patterns < <(awk '/^Files:/ { on = 1; sub(/^Files:/, ""); print; next }
    on && /^ / { print; next } { on = 0 }' "$copyright" | tr ' ' '\n' | grep -v -e '^$' -e '^\*$')
while read -r path; do
    named=
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053 # the pattern is a glob on purpose
        [[ ${path#/} == $pattern ]] && named=yes
    done
    [ -n "$named" ] || fail "the copyright file does not name $path"
done < <(grep '/leaflet/' "$work/packaged")
desktop-file-validate "$work/extract/usr/share/applications/velmap.desktop"
appstreamcli validate --no-net "$work/extract/usr/share/metainfo/io.github.velmap.velmap.metainfo.xml"
newest=$(grep -o -m 1 '<release version="[^"]*"' \
    "$work/extract/usr/share/metainfo/io.github.velmap.velmap.metainfo.xml")
[ "$newest" = "<release version=\"$version\"" ] ||
    fail "the newest AppStream release is not $version: $newest"
while read -r program; do
    grep -qF "<binary>$program</binary>" \
        "$work/extract/usr/share/metainfo/io.github.velmap.velmap.metainfo.xml" ||
        fail "the AppStream data does not provide $program"
done <"$build/velmap-programs.txt"
# Warnings are printed for the record; only errors fail.
lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2) ||
    fail "lintian reports errors"

step "install into a throwaway root"
# dpkg owns the files as root; a developer's run pretends to be root.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
# No file of the other packages is in this root: their file lists are empty.
dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 ~ /^.i/ { print $2 }' |
    sed "s|.*|$admin/info/&.list|" | xargs touch
"${as_root[@]}" dpkg --root="$root" --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg refused the package"; }
dpkg-query --root="$root" -L velmap | grep -vx '/\.' >"$work/listed"
grep -qxF /usr/bin/velmap "$work/listed" || fail "dpkg -L does not list /usr/bin/velmap"

step "run the installed programs"
out=$("$root/usr/bin/velmap" --version) || fail "velmap --version"
grep -qF "$version" <<<"$out" || fail "velmap --version says: $out"
out=$("$root/usr/bin/velmap-mkmap" --help) || fail "velmap-mkmap --help"
grep -q '^Usage: .*velmap-mkmap' <<<"$out" || fail "velmap-mkmap --help says: $out"
# A manual page names every long option its program's --help lists.
while read -r program; do
    page=$root/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || continue
    text=$(zcat "$page" | sed 's/\\//g')
    help=$("$root/usr/bin/$program" --help)
    for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
        grep -qF -- "$option" <<<"$text" || fail "the manual page of $program lacks $option"
    done
done <"$build/velmap-programs.txt"

. scripts/xvfb.sh
VELMAP_FIRST_DISPLAY=${VELMAP_PACKAGE_DISPLAY:-${VELMAP_FIRST_DISPLAY:-90}} velmap_start_xvfb
# From /tmp, which has no images folder: velmap must find the installed images.
(cd /tmp && exec env QT_QPA_PLATFORM=xcb "$root/usr/bin/velmap" >"$work/velmap.log" 2>&1) &
velmap_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$velmap_pid" 2>/dev/null) || true
    window=${window%%$'\n'*}
    [ -n "$window" ] && [ "$(xdotool getwindowname "$window")" != "" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/velmap.log" >&2; fail "the installed velmap opened no window"; }
# An image that fails to load shows up once the window is first shown, as a box "ERROR...".
sleep 1
kill -0 "$velmap_pid" 2>/dev/null || fail "the installed velmap ended: $(cat "$work/velmap.log")"
! xdotool search --name '^ERROR\.\.\.$' >/dev/null 2>&1 ||
    fail "the installed velmap shows an error box"
title=$(xdotool getwindowname "$window")
[ "$title" = "GTA:SA NOT running?!" ] || fail "the map window's title is \"$title\""
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 512x512 ] || fail "the map window is $geometry"
kill "$velmap_pid"
wait "$velmap_pid" 2>/dev/null || true
velmap_pid=

# The installed velmap-serve, on a loopback port of the system's choosing, serves its installed
# page and Leaflet and finds the installed map. Its token goes to a folder of this test.
if [ -x "$root/usr/bin/velmap-serve" ]; then
    (cd /tmp && exec env XDG_CONFIG_HOME="$work/config" "$root/usr/bin/velmap-serve" --port 0 \
        >"$work/serve.log" 2>&1) &
    velmap_pid=$!
    url=
    for _ in $(seq 100); do
        url=$(sed -n 's/^velmap-serve: open //p' "$work/serve.log")
        [ -n "$url" ] && break
        sleep 0.1
    done
    [ -n "$url" ] || fail "the installed velmap-serve did not start: $(cat "$work/serve.log")"
    ! grep -q 'no map.png' "$work/serve.log" || fail "velmap-serve: $(cat "$work/serve.log")"
    host=${url#http://}
    host=${host%%/*}
    [[ $host == 127.0.0.1:* ]] || fail "velmap-serve listens on $host, not on loopback"
    token=${url#*token=}
    for page in "" leaflet/leaflet.js; do
        exec 3<>"/dev/tcp/127.0.0.1/${host##*:}"
        printf 'GET /%s?token=%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' \
            "$page" "$token" "$host" >&3
        reply=$(timeout 5 cat <&3) || true
        exec 3<&-
        [[ $reply == "HTTP/1.1 200 "* ]] || fail "velmap-serve answers /$page with: ${reply%%$'\r'*}"
        [ -n "$page" ] || [[ $reply == *'src="app.js"'* ]] || fail "velmap-serve's page is not its own"
    done
    kill "$velmap_pid"
    wait "$velmap_pid" 2>/dev/null || true
    velmap_pid=
fi

step "remove it, leaving nothing behind"
"${as_root[@]}" dpkg --root="$root" --force-script-chrootless --purge velmap >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
! dpkg-query --root="$root" -W velmap >/dev/null 2>&1 || fail "dpkg still knows velmap"
while read -r path; do
    [ ! -e "$root$path" ] || fail "$path is left after the removal"
done <"$work/listed"
left=$(find "$root" -mindepth 1 ! -path "$root/var" ! -path "$root/var/lib" ! -path "$admin" \
    ! -path "$admin/*")
[ -z "$left" ] || fail "left after the removal: $left"

echo "Package test passed: $(basename "$deb"), $(wc -l <"$work/packaged") files"
