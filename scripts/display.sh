# Sourced by scripts/run and scripts/demo.

# Without a display, says so plainly (and how to get one) and lets the client run offscreen.
offscreen_without_display() {
    [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] || return 0
    cat >&2 <<TEXT
$1: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window can appear;
the client runs offscreen with nothing to see. Start $1 from a desktop session to see the
window, or under a virtual X server:  xvfb-run -a $1   (Debian package xvfb).
TEXT
    export QT_QPA_PLATFORM=offscreen
}
