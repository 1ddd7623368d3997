#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with AddressSanitizer
# and UndefinedBehaviorSanitizer: unit, gl and e2e tests (under Xvfb with
# Mesa's software renderer) and each fuzz target on its corpus.
#
# Where the machine has the cores (BENCH_CORES or more) the whole release
# build is made too, with warnings as errors: the game, the tools, the
# benchmarks (so that they keep compiling) and the fixture writers they use,
# where GCC's release optimisation sees what the debug build never shows.
# --bench makes it whatever the machine, --no-bench never.
#
# Then, where clang's libFuzzer is there and the machine has the cores for a
# second build of the tree (FUZZ_CORES or more), each fuzzer runs for a few
# seconds in the fuzz preset. --fuzz runs them whatever the machine,
# --no-fuzz never.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_CORES=8
BENCH_CORES=8
fuzz=auto
bench=auto
for arg in "$@"; do
    case "$arg" in
    --fuzz) fuzz=yes ;;
    --no-fuzz) fuzz=no ;;
    --bench) bench=yes ;;
    --no-bench) bench=no ;;
    *)
        echo "usage: $0 [--fuzz | --no-fuzz] [--bench | --no-bench]" >&2
        exit 2
        ;;
    esac
done

scripts/install-deps.sh

# The cores this run may use (taskset and container limits included).
cores=$(nproc)

if [ "$bench" = auto ]; then
    bench=no
    if [ "$cores" -ge "$BENCH_CORES" ]; then bench=yes; fi
fi

# The benchmarks build in the release check, not in the debug build.
cmake --preset debug -DQUORIN_BENCH=OFF
cmake --build --preset debug
if [ "$bench" = yes ]; then scripts/check-release-warnings.sh --jobs "$cores"; fi
# Mesa's software renderer would start a thread per core in every test
# process; with the tests running side by side that only adds contention.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# The sample battle's frame-time report (label frames) is a measurement,
# like the benchmarks: `ctest --preset debug -L frames` runs it.
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset debug --parallel "$cores" -LE frames

have_libfuzzer() {
    local dir
    dir=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$dir/probe.cpp"
    local found=1
    if clang++ -fsanitize=fuzzer "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1; then found=0; fi
    rm -rf "$dir"
    return $found
}
if [ "$fuzz" = auto ]; then
    fuzz=no
    if [ "$cores" -ge "$FUZZ_CORES" ] && have_libfuzzer; then fuzz=yes; fi
fi
if [ "$fuzz" = yes ]; then
    cmake --preset fuzz
    cmake --build --preset fuzz
    ctest --preset fuzz --parallel "$cores"
else
    echo "The fuzz targets ran on their corpora; the fuzzers themselves did not run (./scripts/test.sh --fuzz runs them)."
fi
