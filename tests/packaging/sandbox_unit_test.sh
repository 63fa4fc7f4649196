#!/usr/bin/env bash
# The sandbox's systemd user unit: systemd-analyze rates its exposure at 3.0 or below, and the
# unit can still write the store its command line names. Skipped (77) without systemd-analyze.
set -euo pipefail
unit="$1/packaging/verdanix-sandbox.service"
if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "unit checks skipped: systemd-analyze is missing" >&2
    exit 77
fi
# The threshold is on systemd's scale of 0 to 100, the printed level times ten.
if ! report="$(systemd-analyze security --offline=true --threshold=30 "$unit" 2>&1)"; then
    echo "$report" | grep -E '✗|Overall' >&2
    echo "the unit is exposed above 3.0" >&2
    exit 1
fi
value() { sed -n "s/^$1=//p" "$unit"; }
grep -q -- '--db %S/verdanix/' <<<"$(value ExecStart)" || { echo "ExecStart does not keep the store in %S/verdanix" >&2; exit 1; }
[ "$(value StateDirectory)" = verdanix ] || { echo "StateDirectory is not verdanix" >&2; exit 1; }
if [ "$(value ProtectSystem)" = strict ] || [ -n "$(value ProtectHome)" ]; then
    grep -qw '%S/verdanix' <<<"$(value ReadWritePaths)" || { echo "the store's folder is not writable" >&2; exit 1; }
fi
echo "$report" | grep Overall
