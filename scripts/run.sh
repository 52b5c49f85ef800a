#!/usr/bin/env bash
# The main job: installs what is missing, builds both plug-ins as VST3 and LV2 bundles, installs them
# into ~/.vst3 and ~/.lv2 and meters an audio file through the built plug-in (a generated reference
# signal when none is given).
# Usage: scripts/run.sh [AUDIO_FILE] [meter options...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dir="$ORVANE_ROOT/build/release"
# Installing and building report on standard error: standard output carries the meter's report only,
# so that "scripts/run.sh mix.wav --csv > mix.tsv" writes a table.
{
    ORVANE_WITH_ARDOUR=0 bash "$ORVANE_ROOT/scripts/install-deps.sh"
    orvane_build "$dir" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF
    bash "$ORVANE_ROOT/scripts/install-plugins.sh" "$dir"
} >&2

if [ -x "$dir/tools/orvane-validate/orvane-validate" ]; then
    "$dir/tools/orvane-validate/orvane-validate" "$@"
elif [ -x "$dir/tools/orvane-hostcheck/orvane-hostcheck" ]; then
    if [ $# -gt 0 ]; then
        echo "note: metering a file needs orvane-validate, which this build lacks; checking the bundles instead" >&2
    fi
    "$dir/tools/orvane-hostcheck/orvane-hostcheck" "$HOME/.vst3" "$HOME/.lv2"
fi
