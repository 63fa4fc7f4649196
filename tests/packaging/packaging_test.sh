#!/usr/bin/env bash
# Builds the Debian packages and the bundle with scripts/package and checks them: lintian,
# desktop-file-validate and appstreamcli on the packages; as root, dpkg -i and dpkg -r (unless
# the packages are installed already); the control fields that name other packages; hardening of
# both programs (hardening-check, and no hardening tag from lintian); the bundle's install.sh
# writing a valid desktop entry for the bundle's own program; `verdanix --help` without a display.
# Skipped (77) without the tools.
set -euo pipefail
root="$1"
for tool in lintian hardening-check desktop-file-validate appstreamcli dpkg-deb cpack Xvfb xdotool import openbox; do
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
terminal="$(echo "$out"/deb/verdanix_*_"$(dpkg --print-architecture)".deb)"
sandbox="$(echo "$out"/deb/verdanix-sandbox_*.deb)"
[ -f "$terminal" ] && [ -f "$sandbox" ] || { echo "scripts/package did not make both packages" >&2; exit 1; }

field() { dpkg-deb -f "$1" "$2"; }
expect_field() {
    [ "$(field "$1" "$2")" = "$3" ] || { echo "$(basename "$1") $2: '$(field "$1" "$2")', expected '$3'" >&2; exit 1; }
}
expect_field "$terminal" Recommends "qt6-wayland, fonts-jetbrains-mono, gnome-keyring | kwalletmanager | keepassxc"
expect_field "$terminal" Suggests verdanix-sandbox
for library in libqt6widgets6 libqt6websockets6 libqt6network6 libc6; do
    grep -q "\b$library\b" <<<"$(field "$terminal" Depends)" \
        || { echo "verdanix Depends does not name $library: $(field "$terminal" Depends)" >&2; exit 1; }
done
grep -q '\blibqt6httpserver6\b' <<<"$(field "$sandbox" Depends)" \
    || { echo "verdanix-sandbox Depends does not name libqt6httpserver6: $(field "$sandbox" Depends)" >&2; exit 1; }

hardening="$(lintian --display-info "$terminal" "$sandbox" | grep ' hardening-' || true)"
[ -z "$hardening" ] || { echo "lintian reports missing hardening: $hardening" >&2; exit 1; }
mkdir -p "$out/x"
dpkg-deb -x "$terminal" "$out/x"
dpkg-deb -x "$sandbox" "$out/x"
for page in verdanix.1.gz verdanix-ctl.1.gz; do
    [ -s "$out/x/usr/share/man/man1/$page" ] || { echo "the package has no $page" >&2; exit 1; }
done
for program in verdanix verdanix-ctl verdanix-sandbox; do
    # Without control-flow marking, which Debian 12's start files rule out for every program.
    hardening-check --nocfprotection "$out/x/usr/bin/$program" >&2 || { echo "$program is not hardened" >&2; exit 1; }
done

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
# Debian 12's validator predates the SingleMainWindow key (desktop entry 1.5); only that one is let by.
complaints="$(desktop-file-validate "$entry" 2>&1 | grep -v 'contains key "SingleMainWindow"' || true)"
[ -z "$complaints" ] || { echo "$complaints" >&2; exit 1; }
grep -qx "SingleMainWindow=true" "$entry" || { echo "the entry does not say the program has one window" >&2; exit 1; }
grep -qx "Exec=\"$bundle/bin/verdanix\"" "$entry" || { echo "the entry does not start the bundle's program" >&2; exit 1; }
for icon in 32x32/apps/co.verdanix.terminal.png 256x256/apps/co.verdanix.terminal.png scalable/apps/co.verdanix.terminal.svg; do
    [ -s "$XDG_DATA_HOME/icons/hicolor/$icon" ] || { echo "install.sh did not place $icon" >&2; exit 1; }
done
"$bundle/install.sh" --uninstall >/dev/null
[ ! -e "$entry" ] || { echo "install.sh --uninstall left the entry" >&2; exit 1; }
echo "packaging checks passed"
