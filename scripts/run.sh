#!/usr/bin/env bash
# Installs what is missing, builds the game in release form, and starts the
# game. Without a display it runs under Xvfb (and says so).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release
cmake --build --preset release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running quorin under Xvfb."
    exec xvfb-run -a -s "-screen 0 1920x1200x24" build/release/quorin
fi
exec build/release/quorin
