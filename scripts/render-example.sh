#!/usr/bin/env bash
# Renders the README's example: a generated programme-like signal (60 s: a quiet intro, a verse, a
# break, a bridge and a loud final chorus, where the snapshot is taken) metered by orvane-validate into a loudness plot and
# an editor snapshot, docs/example-plot.png and docs/example-snapshot.png.
# Usage: scripts/render-example.sh [BUILD_DIR]   (default build/release, as scripts/run.sh builds it)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="${1:-$ORVANE_ROOT/build/release}"
validate="$build/tools/orvane-validate/orvane-validate"
[ -x "$validate" ] || { echo "error: build orvane-validate first (bash scripts/run.sh)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
section() { # NAME SECONDS LEVEL_DB: pink noise under a chord, band-limited like music
    sox -q -n -r 48000 -b 24 -c 2 "$work/$1.wav" synth "$2" pinknoise synth "$2" sine mix 220 sine mix 330 \
        lowpass 9000 highpass 40 norm "$3"
}
section intro 10 -26
section verse 15 -14
section break 8 -22
section bridge 12 -12
section chorus 15 -6
sox -q "$work/intro.wav" "$work/verse.wav" "$work/break.wav" "$work/bridge.wav" "$work/chorus.wav" "$work/programme-like.wav"

mkdir -p "$ORVANE_ROOT/docs"
"$validate" --plot "$ORVANE_ROOT/docs/example-plot.png" --snapshot "$ORVANE_ROOT/docs/example-snapshot.png" --peaks \
    "$work/programme-like.wav" > /dev/null 2> "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
echo "written: docs/example-plot.png, docs/example-snapshot.png"
