#!/usr/bin/env bash
# Runs a test program in a real X session with a window manager: a private Xvfb display (the
# server picks a free number) and openbox. Offscreen, no window is ever active, so focus and
# shortcuts behave unlike on a desktop; the focus cases run here as well.
#   under-wm.sh PROGRAM [ARGS...]
# UNDER_WM_SCREEN sets the screen's size (default 1600x1000).
set -euo pipefail
for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || { echo "under-wm: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
tmp="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 "${UNDER_WM_SCREEN:-1600x1000}x24" -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "under-wm: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$tmp/display" | tr -d '[:space:]')"
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
# The window manager owns the screen once it has set its check window on the root (on a
# loaded machine openbox can take several seconds to get there; wait up to 30 s).
for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' \
    || { echo "under-wm: openbox did not start" >&2; cat "$tmp/openbox.log" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
"$@"
