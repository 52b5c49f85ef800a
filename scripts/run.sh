#!/usr/bin/env bash
# The main job: installs what is missing, builds both bundles, installs them for the user and meters
# an audio file through the built plug-in's meter (a generated reference signal when none is given):
# its loudness summary on the terminal, its full report, loudness plot and editor snapshot in files.
# Usage: scripts/run.sh [AUDIO_FILE] [meter options...]   (ORVANE_OUTPUT_DIR: where the files go)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dir="$ORVANE_ROOT/build/release"
# Installing and building report on standard error; standard output carries the summary and the paths.
{
    ORVANE_WITH_ARDOUR=0 bash "$ORVANE_ROOT/scripts/install-deps.sh"
    orvane_build "$dir" -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF
    bash "$ORVANE_ROOT/scripts/install-plugins.sh" "$dir"
} >&2

validate="$dir/tools/orvane-validate/orvane-validate"
if [ ! -x "$validate" ]; then
    echo "error: $validate was not built" >&2
    exit 1
fi

# The meter's full report goes to a file, with the plot of the file's loudness and the editor's
# snapshot beside it; the terminal shows the loudness summary and the three paths.
out="${ORVANE_OUTPUT_DIR:-$ORVANE_ROOT/build/main-job}"
mkdir -p "$out"
if [ $# -gt 0 ] && [ "${1:0:1}" != "-" ]; then
    file="$1"
    shift
else
    file="$out/reference-1kHz-20dBFS.wav"
    sox -q -n -r 48000 -b 24 -c 2 "$file" synth 10 sine 1000 vol -20dB
    echo "no FILE given: metering a generated reference signal (1 kHz sine at -20 dBFS, stereo, 48000 Hz, 10 s): $file" >&2
fi
name="$(basename "${file%.*}")"
report="$out/$name-report.txt" plot="$out/$name-plot.png" snapshot="$out/$name-snapshot.png"

status=0
"$validate" --snapshot "$snapshot" --plot "$plot" "$@" "$file" > "$report" 2> "$out/$name-log.txt" || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 20 "$out/$name-log.txt" >&2
    echo "error: metering $file failed (exit status $status); log in $out/$name-log.txt" >&2
    exit "$status"
fi
"$validate" --summary "$file" 2> /dev/null
echo
echo "report:   $report"
echo "plot:     $plot"
echo "snapshot: $snapshot"
