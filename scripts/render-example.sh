#!/usr/bin/env bash
# Renders the README's examples: a generated programme-like signal (60 s: a quiet intro, a verse, a
# break, a bridge and a loud final chorus, where the snapshot is taken) metered by orvane-validate into a
# loudness plot with an EBU R 128 delivery check and an editor snapshot, docs/example-plot.png and
# docs/example-snapshot.png; and a speech-like signal (phrases of pink noise with pauses between them)
# into docs/example-speech-plot.png.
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

# Speech-like: phrases of 1.5 to 4 s, band-limited like a voice, with pauses of 0.5 to 2 s between them.
phrases=()
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    length=$(( (i * 7) % 5 + 2 )); pause=$(( (i * 3) % 4 ))
    sox -q -n -r 48000 -b 24 -c 2 "$work/phrase$i.wav" synth "$length" pinknoise synth "$length" sine amod 4 60 \
        bandpass 800 3q norm $(( -20 - (i % 4) * 2 )) pad 0 "$pause.5"
    phrases+=("$work/phrase$i.wav")
done
sox -q "${phrases[@]}" "$work/speech-like.wav"

mkdir -p "$ORVANE_ROOT/docs"
"$validate" --snapshot "$ORVANE_ROOT/docs/example-snapshot.png" --peaks \
    "$work/programme-like.wav" > /dev/null 2> "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
# The loudness plots, with an EBU R 128 delivery check drawn.
"$validate" --summary --preset ebu-r128 --plot "$ORVANE_ROOT/docs/example-plot.png" "$work/programme-like.wav" \
    > /dev/null 2> "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
"$validate" --summary --preset ebu-r128 --plot "$ORVANE_ROOT/docs/example-speech-plot.png" "$work/speech-like.wav" \
    > /dev/null 2> "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
echo "written: docs/example-plot.png, docs/example-snapshot.png, docs/example-speech-plot.png"
