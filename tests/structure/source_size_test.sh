#!/usr/bin/env bash
# No source file of the program, its host, the sandbox, the tests or the benchmarks grows past 800
# lines: a file that does several jobs is split by responsibility before it gets there (a test file
# by the unit or the behaviour it covers).
set -euo pipefail
root="${1:?usage: source_size_test.sh <source root>}"
limit=800
status=0
while IFS= read -r -d '' file; do
    lines=$(wc -l < "$file")
    if [ "$lines" -gt "$limit" ]; then
        echo "${file#"$root"/}: $lines lines (at most $limit)" >&2
        status=1
    fi
done < <(find "$root/ui" "$root/host" "$root/sandbox" "$root/tests" "$root/bench" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
exit "$status"
