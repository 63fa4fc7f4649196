#!/usr/bin/env bash
# Dependencies between the rooms of ui/src point one way. The targets link only what each room may
# use, but all rooms share one include root, so an include of a header-only piece (or of a header
# whose code the executable happens to link anyway) would slip past the linker: this checks the
# includes themselves.
#   lib/         (core) no widgets, nothing of the widget rooms
#   dock/        Qt only: no service, no view, not the theme; of ours only the soft assertion
#   chart/       Qt and QCustomPlot; of ours only the soft assertion
#   panel/       the kit: the theme, the dock's palette, core; no view
#   functions/   the kit, the chart, core; not the frame around them
set -euo pipefail
root="${1:?usage: rooms_test.sh <source root>}"
src="$root/ui/src"
status=0

# forbid <folder> <what it may not include> <why> [<the exception>], patterns as extended regexes
# over the included path
forbid()
{
    local folder="$1" pattern="$2" why="$3" allowed="${4:-^$}" hits
    hits=$(grep -rnE --include='*.cpp' --include='*.h' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" \
        "$src/$folder" | grep -vE "[<\"]($allowed)[>\"]" || true)
    if [ -n "$hits" ]; then
        echo "$why:" >&2
        echo "${hits//"$src"\//ui/src/}" >&2
        status=1
    fi
}

forbid lib 'components/|dock/|chart/|theme\.h|FocusStyle\.h|App\.h|index\.h' "core includes a widget room"
forbid lib 'QtWidgets|QWidget|QApplication|QLabel|QLayout|QPainter|qcustomplot' "core includes widgets"
forbid dock 'components/|lib/|chart/|theme\.h|FocusStyle\.h|App\.h|index\.h|qcustomplot' \
    "the dock includes what it must not know" 'lib/SoftAssert\.h'
forbid chart 'components/|lib/|dock/|theme\.h|FocusStyle\.h|App\.h|index\.h' \
    "the chart adapter includes what it must not know" 'lib/SoftAssert\.h'
forbid components/panel 'components/frame/|components/functions/|chart/|App\.h|index\.h' \
    "the panel kit includes a view"
forbid components/functions 'components/frame/|App\.h|index\.h' "a function view includes the frame"
forbid components/frame 'App\.h|index\.h' "the frame includes the application around it"

# Every source of the widget rooms sits in one of them: nothing left beside the rooms.
while IFS= read -r -d '' file; do
    echo "${file#"$root"/}: outside frame/, panel/ and functions/" >&2
    status=1
done < <(find "$src/components" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
exit "$status"
