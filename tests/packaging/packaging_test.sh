#!/usr/bin/env bash
# Builds the Debian packages and the bundle with scripts/package and checks them: lintian,
# desktop-file-validate and appstreamcli on the packages; as root, dpkg -i and dpkg -r (unless
# the packages are installed already); the bundle's install.sh writing a valid desktop entry for
# the bundle's own program; `verdanix --help` without a display. Skipped (77) without the tools.
set -euo pipefail
root="$1"
for tool in lintian desktop-file-validate appstreamcli dpkg-deb cpack Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "packaging checks skipped: $tool is missing" >&2
        exit 77
    fi
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

args=(--out "$out/deb")
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W verdanix >/dev/null 2>&1 \
    && ! dpkg-query -W verdanix-sandbox >/dev/null 2>&1; then
    args+=(--install-check)
fi
"$root/scripts/package" "${args[@]}"
ls "$out"/deb/verdanix_*_"$(dpkg --print-architecture)".deb "$out"/deb/verdanix-sandbox_*.deb >/dev/null

"$root/scripts/package" --bundle --out "$out/bundle"
mkdir -p "$out/opt"
tar -xzf "$out"/bundle/verdanix-*-linux-*.tar.gz -C "$out/opt"
bundle="$(echo "$out"/opt/verdanix-*)"
help="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bundle/bin/verdanix" --help)"
for option in --help --version; do
    grep -q -- "$option" <<<"$help" || { echo "verdanix --help does not list $option" >&2; exit 1; }
done

export XDG_DATA_HOME="$out/data"
"$bundle/install.sh" >/dev/null
entry="$XDG_DATA_HOME/applications/co.verdanix.terminal.desktop"
desktop-file-validate "$entry"
grep -qx "Exec=\"$bundle/bin/verdanix\"" "$entry" || { echo "the entry does not start the bundle's program" >&2; exit 1; }
for icon in 32x32/apps/co.verdanix.terminal.png 256x256/apps/co.verdanix.terminal.png scalable/apps/co.verdanix.terminal.svg; do
    [ -s "$XDG_DATA_HOME/icons/hicolor/$icon" ] || { echo "install.sh did not place $icon" >&2; exit 1; }
done
"$bundle/install.sh" --uninstall >/dev/null
[ ! -e "$entry" ] || { echo "install.sh --uninstall left the entry" >&2; exit 1; }
echo "packaging checks passed"
