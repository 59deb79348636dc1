# Sourced by the scripts that cross-build Debian's own sources for MinGW.
#   velmap_deb_source PACKAGE VERSION DEST [--upstream-if-no-debian-part]
# unpacks the source of PACKAGE (a binary package's name is enough) at exactly VERSION into DEST,
# Debian's patches applied. Adds deb-src entries for the mirror and suites the machine already
# installs from when apt has none.
# With --upstream-if-no-debian-part, a mirror that lacks the Debian part of a small package (its
# packaging and patches) still yields the upstream tarball, checked against the .dsc's sums; for
# packages whose Debian patches are known to matter, leave it off.
#
# The steps of such a build and its failure are reported alike:
#   velmap_report TITLE [STEPS]  from here on a failing command ends the script with its status,
#                                saying TITLE, the step and, when STEPS is given, its number
#   velmap_step NAME             a step begins: a line with its number and the seconds so far
#   velmap_step_name=NAME        names what runs now without a line of its own
#   velmap_log=FILE              where the running step writes; a failure shows its last lines

velmap_report() {
    velmap_title=$1
    velmap_steps=${2:-}
    velmap_step_number=0
    velmap_step_name=starting
    velmap_log=
    velmap_started=$(date +%s)
    trap velmap_failed ERR
}

velmap_step() {
    velmap_step_number=$((velmap_step_number + 1))
    velmap_step_name=$1
    local number=:
    [ -z "$velmap_steps" ] || number=" [$velmap_step_number/$velmap_steps]"
    echo "$velmap_title$number $velmap_step_name ($(($(date +%s) - velmap_started)) s)"
}

velmap_failed() {
    local status=$?
    local at="($velmap_step_name)"
    [ -z "$velmap_steps" ] ||
        at="at step $velmap_step_number of $velmap_steps ($velmap_step_name)"
    echo "$velmap_title FAILED $at, exit status $status" >&2
    if [ -n "$velmap_log" ] && [ -f "$velmap_log" ]; then
        echo "--- last lines of $velmap_log:" >&2
        tail -n 40 "$velmap_log" >&2
    fi
    exit "$status"
}

velmap_deb_src_entries() {
    local src_list=/etc/apt/sources.list.d/velmap-deb-src.sources
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    [ -f "$src_list" ] && return 0
    local entries
    # In a file of their own, so that the machine's own lists stay as they are.
    entries=$(
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && [ "$f" != "$src_list" ] || continue
            # deb822 stanzas of type deb, as deb-src; others are left out.
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/(^|\n)Enabled: *no/ {
                     sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
        done
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(.*\)$/\2/p' "$f" |
                while read -r uri suite components; do
                    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n' \
                        "$uri" "$suite" "$components"
                done
        done
    )
    if [ -z "$entries" ]; then
        echo "no deb entry in /etc/apt to take the source entry from" >&2
        return 1
    fi
    printf '%s\n' "$entries" | "${sudo[@]}" tee "$src_list" >/dev/null
    echo "   source entries written to $src_list"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
}

velmap_deb_source() {
    local package=$1 version=$2 dest=$3 fallback=${4:-}
    local download=$dest.download
    if ! apt-get source --print-uris -qq "$package=$version" >/dev/null 2>&1; then
        velmap_deb_src_entries || return 1
    fi
    rm -rf "$download" "$dest"
    mkdir -p "$download"
    if ! (cd "$download" && apt-get source --download-only -qq "$package=$version"); then
        local dsc upstream
        dsc=$(ls "$download"/*.dsc 2>/dev/null | head -n 1)
        if [ "$fallback" != --upstream-if-no-debian-part ] || [ -z "$dsc" ]; then
            echo "cannot download the source of $package $version" >&2
            return 1
        fi
        # The upstream tarball: the one the .dsc names that is not the Debian part.
        upstream=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\.orig\.tar\.[a-z0-9]*\)$/\1  \2/p' "$dsc")
        if [ -z "$upstream" ] || ! (cd "$download" && printf '%s\n' "$upstream" | sha256sum -c --quiet); then
            echo "no upstream tarball of $package $version matches its .dsc" >&2
            return 1
        fi
        echo "   the mirror lacks the Debian part of $package $version: its upstream tarball, checked against the .dsc"
        mkdir -p "$dest"
        tar -xf "$download/${upstream##* }" -C "$dest" --strip-components=1
    else
        # Unpacks the upstream source and applies Debian's patches.
        dpkg-source -x "$(ls "$download"/*.dsc | head -n 1)" "$dest" >/dev/null
    fi
    rm -rf "$download"
}
