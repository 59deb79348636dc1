#!/bin/sh
# Adds velmap to the desktop's menu, started from this folder, where its images are. Run again
# after moving the folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
menu=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$menu"
sed -e "s|^Exec=.*|Exec=\"$here/velmap\"|" -e "s|^Icon=.*|Icon=$here/velmap.png|" \
    -e "/^Icon=/a Path=$here" "$here/velmap.desktop.in" >"$menu/velmap.desktop"
command -v update-desktop-database >/dev/null && update-desktop-database "$menu" 2>/dev/null || true
echo "velmap is in the menu: $menu/velmap.desktop"
