# Sourced: starts Xvfb on a free display, exports DISPLAY, and stops it when the shell exits.
# Usage: . scripts/xvfb.sh
# A script with an exit trap of its own keeps it; that trap calls velmap_stop_xvfb.
velmap_start_xvfb() {
    local n=${VELMAP_FIRST_DISPLAY:-90}
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
        n=$((n + 1))
    done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/tmp/velmap-xvfb-$n.log 2>&1 &
    VELMAP_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! xdpyinfo >/dev/null 2>&1; then
        echo "Xvfb did not start on $DISPLAY" >&2
        return 1
    fi
    [ -n "$(trap -p EXIT)" ] || trap 'velmap_stop_xvfb' EXIT
}

velmap_stop_xvfb() {
    if [ -n "${VELMAP_XVFB_PID:-}" ]; then
        kill "$VELMAP_XVFB_PID" 2>/dev/null || true
        wait "$VELMAP_XVFB_PID" 2>/dev/null || true
        VELMAP_XVFB_PID=
    fi
}
