#!/usr/bin/env bash
# Installs the Debian 12 packages Orvane needs to build, test, benchmark and run, skipping those
# already there (x42-plugins holds the real-time peer of bench/host's benchmark).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source libfftw3-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libgl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libebur128-dev python3
    clang libclang-rt-14-dev lld clang-format
    fonts-dejavu-core xvfb xauth sox lilv-utils lv2-dev
    ffmpeg libavformat-dev libavcodec-dev libavutil-dev
    x42-plugins
)
if [ "${ORVANE_WITH_ARDOUR:-1}" = 1 ]; then
    packages+=(ardour)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "All build and test packages are installed."
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
