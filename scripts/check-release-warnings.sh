#!/usr/bin/env bash
# The release build compiles without a warning. GCC's flow analysis at the
# release optimisation sees what a debug build never shows.
#
# Usage:
#   check-release-warnings.sh [--jobs N] [BUILD_DIR]
#       Builds the whole release preset (the game, glyphsel, the tools, the
#       benchmarks and the fixture writers they compile) in BUILD_DIR
#       (default build/release-warnings) with warnings as errors; the
#       sample game's data is left out, it is no code. The build is
#       incremental: a source that warned stays unbuilt and is compiled
#       again by the next run. Exits 1 naming every source that warns, with
#       the compiler's words.
#   check-release-warnings.sh SOURCE_DIR FOLDER COMPILER [FLAG ...]
#       Compiles the sources of one folder with the given compiler and the
#       release flags (COMPILER may be a launcher followed by the compiler),
#       -Wall -Wextra and warnings as errors: the quick check of a folder
#       that needs no build of its own.
set -uo pipefail

whole_build() {
    local root build jobs=""
    root="$(cd "$(dirname "$0")/.." && pwd)"
    while [ $# -gt 0 ]; do
        case "$1" in
        --jobs)
            jobs="${2:?--jobs needs a number}"
            shift 2
            ;;
        *)
            build="$1"
            shift
            ;;
        esac
    done
    build="${build:-$root/build/release-warnings}"
    jobs="${jobs:-$(nproc)}"

    log="$(mktemp)"
    trap 'rm -f "$log"' EXIT
    if ! (cd "$root" && cmake --preset release -B "$build" -DQUORIN_BENCH=ON -DQUORIN_SAMPLE=OFF \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON) >"$log" 2>&1; then
        cat "$log"
        echo "release warnings: the release build could not be configured"
        return 1
    fi
    # Ninja goes on past a failed source (-k 0), so one run names them all.
    if cmake --build "$build" --parallel "$jobs" -- -k 0 >"$log" 2>&1; then
        echo "release warnings: the whole release build compiles clean"
        return 0
    fi
    local failed
    failed="$(grep -c '^FAILED: ' "$log")"
    # The compiler's words for each failed step, without ninja's progress.
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log"
    echo "release warnings: $failed step(s) of the release build failed (warnings are errors there)"
    return 1
}

if [ $# -eq 0 ] || [ "${1#--}" != "$1" ] || [ $# -eq 1 ]; then
    whole_build "$@"
    exit $?
fi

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
