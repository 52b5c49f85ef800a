#!/usr/bin/env bash
# Copies both built plug-ins in both formats, each bundle with its "orvane" folder, into the user's
# plug-in folders: the VST3 bundles into ~/.vst3, the LV2 bundles into ~/.lv2.
# Usage: scripts/install-plugins.sh BUILD_DIR [VST3_DESTINATION [LV2_DESTINATION]]
set -euo pipefail
build_dir="$1"
vst3_dest="${2:-$HOME/.vst3}"
lv2_dest="${3:-$HOME/.lv2}"

# install_bundle NAME DESTINATION: replaces DESTINATION/NAME by the built bundle of that name.
install_bundle() {
    local name="$1" dest="$2" bundle
    bundle="$(find "$build_dir" -maxdepth 4 -type d -name "$name" | head -n 1)"
    if [ -z "$bundle" ]; then
        echo "error: no built bundle $name under $build_dir" >&2
        exit 1
    fi
    mkdir -p "$dest"
    rm -rf "${dest:?}/$name"
    cp -a "$bundle" "$dest/"
    echo "installed $dest/$name"
}

for variant in Stereo Surround; do
    install_bundle "Orvane ($variant x64).vst3" "$vst3_dest"
    install_bundle "Orvane ($variant x64).lv2" "$lv2_dest"
done
