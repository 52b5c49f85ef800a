#!/usr/bin/env bash
# Copies both built bundles, each with its "orvane" folder, into the user's VST3 folder.
# Usage: scripts/install-plugins.sh BUILD_DIR [DESTINATION]   (default destination: ~/.vst3)
set -euo pipefail
build_dir="$1"
dest="${2:-$HOME/.vst3}"
mkdir -p "$dest"
for variant in Stereo Surround; do
    bundle="$(find "$build_dir" -maxdepth 4 -type d -name "Orvane ($variant x64).vst3" | head -n 1)"
    if [ -z "$bundle" ]; then
        echo "error: no built bundle for the $variant build under $build_dir" >&2
        exit 1
    fi
    rm -rf "$dest/Orvane ($variant x64).vst3"
    cp -a "$bundle" "$dest/"
    echo "installed $dest/Orvane ($variant x64).vst3"
done
