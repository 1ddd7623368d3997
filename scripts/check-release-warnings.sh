#!/usr/bin/env bash
# Compiles the sources of a folder the way the release preset does (its
# optimisation, -Wall -Wextra) with warnings as errors. GCC's flow analysis
# at -O3 sees what a debug build never shows, and the release build compiles
# the fixture writers for the benchmarks.
# Usage: check-release-warnings.sh SOURCE_DIR FOLDER COMPILER [FLAG ...]
# (COMPILER may be a launcher followed by the compiler). Exits 1 with the
# compiler's words for every source that warns.
set -uo pipefail
src="${1:?source folder}"
folder="${2:?folder to compile}"
shift 2
[ $# -gt 0 ] || { echo "no compiler given" >&2; exit 2; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

failures=0
while IFS= read -r file; do
    name="${file#"$src"/}"
    log="$out/$(echo "$name" | tr '/' '_')"
    if ! "$@" -I"$src" -Wall -Wextra -Werror -c "$file" -o "$log.o" >"$log.txt" 2>&1; then
        echo "$name: warns in the release build"
        cat "$log.txt"
        failures=$((failures + 1))
    fi
    rm -f "$log.o"
done < <(find "$src/$folder" -name '*.cpp' | sort)

if [ "$failures" -gt 0 ]; then
    echo "$failures source(s) of $folder/ warn in the release build"
    exit 1
fi
echo "release warnings: $folder/ compiles clean"
