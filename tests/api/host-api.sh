#!/usr/bin/env bash
# The program itself, offscreen: it serves its API in a private folder by default, not with
# --no-api, and not when the folder belongs to another user (that case needs root to hand the
# folder to "nobody"; skipped otherwise).
#   host-api.sh VERDANIX_BINARY
set -euo pipefail
program="$1"
tmp="$(mktemp -d)"
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "host-api: $*" >&2; cat "$tmp/$case.err" >&2 || true; exit 1; }

# Starts the program for case $1 with the options after it; returns once its window exists, by
# which time it has served the API or decided not to.
start() {
    case="$1"; shift
    export XDG_RUNTIME_DIR="$tmp/$case/run" XDG_DATA_HOME="$tmp/$case/data" XDG_CONFIG_HOME="$tmp/$case/config"
    export XDG_STATE_HOME="$tmp/$case/state" XDG_CACHE_HOME="$tmp/$case/cache"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    [ "$case" != foreign ] || { mkdir -m 700 "$XDG_RUNTIME_DIR/verdanix"; chown nobody "$XDG_RUNTIME_DIR/verdanix"; }
    VERDANIX_STARTUP_TRACE=1 QT_QPA_PLATFORM=offscreen "$program" --verbose "$@" 2>"$tmp/$case.err" &
    pid=$!
    for _ in $(seq 1 300); do grep -q '^startup window' "$tmp/$case.err" 2>/dev/null && return 0; sleep 0.1; done
    fail "$case: the window never came"
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }
mode() { stat -c %a "$1"; }

start served
socket="$XDG_RUNTIME_DIR/verdanix/api.sock"
[ -S "$socket" ] || fail "no socket at $socket"
[ "$(mode "$XDG_RUNTIME_DIR/verdanix")" = 700 ] || fail "folder mode $(mode "$XDG_RUNTIME_DIR/verdanix")"
[ "$(mode "$socket")" = 600 ] || fail "socket mode $(mode "$socket")"
stop
# Killed, the program leaves its socket behind; the next one serves in its place.
[ -S "$socket" ] || fail "the socket is gone: nothing to replace"
start served
[ -S "$socket" ] || fail "no socket after a restart"
python3 - "$socket" <<'PY' || fail "the restarted program does not answer"
import json, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(b'{"jsonrpc":"2.0","id":1,"method":"session.info"}\n')
answer = json.loads(s.makefile().readline())
sys.exit(0 if answer.get("result", {}).get("signedIn") is False else 1)
PY
stop

start off --no-api
# The folder is the program's (its single-instance socket lives there too); the API's socket is not made.
[ ! -e "$XDG_RUNTIME_DIR/verdanix/api.sock" ] || fail "--no-api made $XDG_RUNTIME_DIR/verdanix/api.sock"
stop

if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    start foreign
    [ ! -e "$XDG_RUNTIME_DIR/verdanix/api.sock" ] || fail "served in a folder of another user"
    grep -q 'owned by another user' "$tmp/foreign.err" || fail "the refusal was not reported"
    stop
else
    echo "host-api: not root; the foreign folder case is left out" >&2
fi
