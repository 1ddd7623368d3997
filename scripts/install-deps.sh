#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# asking apt only for those that are missing.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config clang libclang-rt-14-dev lld ccache
    libsdl2-dev libx11-dev libepoxy-dev libgtk-3-dev libfreetype-dev libfontconfig-dev fonts-wqy-zenhei
    libpng-dev libjpeg62-turbo-dev zlib1g-dev libmpg123-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libassimp-dev libphysfs-dev liblua5.4-dev
    xvfb xauth libgl1-mesa-dri mesa-utils xdotool openbox wmctrl
    imagemagick espeak-ng sox ffmpeg
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
