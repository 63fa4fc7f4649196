#!/usr/bin/env bash
# Runs the Python client's tests against a real terminal: the sandbox on free ports, the
# terminal from the build in the X session around this script (tests/window/under-wm.sh), signed
# in as admin through its login screen the way a user does, its API on a private runtime folder.
#   python-session.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
src="$2"
python=/usr/bin/python3
"$python" -c 'import pytest' 2>/dev/null || { echo "python-session: python3-pytest is missing (scripts/install-deps)" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "python-session: xdotool is missing" >&2; exit 77; }
tmp="$(mktemp -d)"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
# Waits up to $1 tenths of a second for the command after it to succeed.
until_true() {
    local tries="$1"; shift
    for _ in $(seq 1 "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

"$build/sandbox/verdanix-sandbox" --db :memory: --data-port 0 --analytics-port 0 --gateway-port 0 \
    >"$tmp/sandbox.log" 2>&1 &
pids+=($!)
sandbox_up() { [ "$(grep -c '^listening' "$tmp/sandbox.log")" -ge 3 ]; }
until_true 300 sandbox_up \
    || { echo "python-session: the sandbox did not start" >&2; cat "$tmp/sandbox.log" >&2; exit 1; }
port() { awk -v n="$1" '$1 == "listening" && $2 == n { print $3 }' "$tmp/sandbox.log"; }
export VERDANIX_DATA_API="http://127.0.0.1:$(port data)"
export VERDANIX_ANALYTICS_API="http://127.0.0.1:$(port analytics)"
export VERDANIX_GATEWAY_WS="ws://127.0.0.1:$(port gateway)/ws"
export XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config" XDG_STATE_HOME="$tmp/state"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No credential store: the session lives in a private file of the throw-away data folder.
unset DBUS_SESSION_BUS_ADDRESS
"$build/bin/verdanix" >"$tmp/terminal.log" 2>&1 &
pids+=($!)
export VERDANIX_API_SOCKET="$XDG_RUNTIME_DIR/verdanix/api.sock"
until_true 300 test -S "$VERDANIX_API_SOCKET" \
    || { echo "python-session: the terminal serves no API" >&2; cat "$tmp/terminal.log" >&2; exit 1; }
# The keys go to the active window: the terminal's, with the login screen's user field focused.
active() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = Verdanix ]; }
until_true 300 active || { echo "python-session: the terminal's window never became active" >&2; exit 1; }
live() {
    PYTHONPATH="$src/clients/python" "$python" -c \
        'import sys, verdanix; sys.exit(0 if verdanix.Terminal().session().get("live") else 1)'
}
xdotool type --delay 20 admin
xdotool key Tab
xdotool type --delay 20 verdanix
xdotool key Return
until_true 600 live || { echo "python-session: the terminal did not sign in" >&2; cat "$tmp/terminal.log" >&2; exit 1; }
cd "$tmp"
"$python" -m pytest -q -p no:cacheprovider "$src/clients/python/tests"
