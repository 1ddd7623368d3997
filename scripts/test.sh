#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, gl and e2e tests
# (under Xvfb with Mesa's software renderer) with AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzzer for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset debug
cmake --build --preset debug
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --preset debug

cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
