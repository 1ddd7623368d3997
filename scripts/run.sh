#!/usr/bin/env bash
# Installs what is missing, builds the game in release form, and starts the
# game. Without a display nobody could answer its start-up dialog: it stops
# after the build and says so, with exit status 2.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release
cmake --build --preset release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "quorin is built (build/release/quorin), but no display was found (DISPLAY is not set)." >&2
    echo "It opens with a start-up dialog that needs a desktop: run it from a desktop session." >&2
    echo "./scripts/test.sh runs every test, the game's included, under Xvfb." >&2
    exit 2
fi
exec build/release/quorin
