#!/usr/bin/env bash
# Installs the Debian packages named in the given lists (one per line, # comments), only those
# missing. Usage: install-deps.sh [--no-install-recommends] LIST...
set -euo pipefail

apt_flags=()
if [ "${1:-}" = "--no-install-recommends" ]; then
    apt_flags+=(--no-install-recommends)
    shift
fi

missing=()
for list in "$@"; do
    while read -r pkg; do
        pkg=${pkg%%#*}
        pkg=${pkg//[[:space:]]/}
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done <"$list"
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${apt_flags[@]}" "${missing[@]}"
