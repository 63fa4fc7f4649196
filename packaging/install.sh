#!/bin/sh
# Makes this Verdanix bundle known to the desktop: writes its desktop entry, icons and metainfo
# under the user's data folder ($XDG_DATA_HOME, by default ~/.local/share). Run it from the
# bundle's final place, for example ~/.local/opt/verdanix/install.sh; the bundle updates itself in
# place, so this runs once. `install.sh --uninstall` removes what it wrote.
set -eu

app_id=co.verdanix.terminal
bundle="$(cd "$(dirname "$0")" && pwd -P)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
entry="$data/applications/$app_id.desktop"
sizes="32x32 128x128 256x256"

if [ "${1:-}" = "--uninstall" ]; then
    rm -f "$entry" "$data/metainfo/$app_id.metainfo.xml" "$data/icons/hicolor/scalable/apps/$app_id.svg"
    for size in $sizes; do rm -f "$data/icons/hicolor/$size/apps/$app_id.png"; done
    echo "removed the Verdanix desktop entry from $data"
    exit 0
fi
if [ $# -ne 0 ]; then
    echo "usage: install.sh [--uninstall]" >&2
    exit 2
fi
if [ ! -x "$bundle/bin/verdanix" ] || [ ! -f "$bundle/share/applications/$app_id.desktop" ]; then
    echo "install.sh: $bundle is not a Verdanix bundle" >&2
    exit 1
fi

# The Exec value, quoted as desktop entries quote arguments: inside double quotes, double quote,
# backquote and dollar escaped by a backslash, a backslash written as four (the file's own string
# escaping comes first), and "%" doubled so it is no field code.
quoted="\"$(printf '%s' "$bundle/bin/verdanix" \
    | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')\""
mkdir -p "$data/applications"
EXEC="$quoted" awk '/^Exec=/ { print "Exec=" ENVIRON["EXEC"]; next } { print }' \
    "$bundle/share/applications/$app_id.desktop" >"$entry.tmp"
mv "$entry.tmp" "$entry"

for size in $sizes; do
    mkdir -p "$data/icons/hicolor/$size/apps"
    cp "$bundle/share/icons/hicolor/$size/apps/$app_id.png" "$data/icons/hicolor/$size/apps/"
done
mkdir -p "$data/icons/hicolor/scalable/apps" "$data/metainfo"
cp "$bundle/share/icons/hicolor/scalable/apps/$app_id.svg" "$data/icons/hicolor/scalable/apps/"
cp "$bundle/share/metainfo/$app_id.metainfo.xml" "$data/metainfo/"

# Menus and icon caches refresh at once where the tools are present; otherwise at next login.
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$data/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$data/icons/hicolor" || true
fi
echo "Verdanix is in the desktop's applications: $entry"
