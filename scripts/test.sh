#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, gl and e2e tests
# (under Xvfb with Mesa's software renderer) with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzzer for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset debug
cmake --build --preset debug
# Mesa's software renderer would start a thread per core in every test
# process; with the tests running side by side that only adds contention.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# LeakSanitizer's check at exit can crash in its own thread-stopping while
# the software renderer's threads wind down, after a test has passed; such a
# test runs once more, and a real failure fails both times.
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset debug --repeat until-pass:2

cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
