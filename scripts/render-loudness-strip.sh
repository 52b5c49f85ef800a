#!/usr/bin/env bash
# Renders the README's pictures of the loudness strip: a generated programme-like signal (30 s of band-
# limited pink noise under a chord, getting louder in three steps) metered by orvane-validate with the
# strip shown, in both shipped skins, stereo and 5.1: docs/loudness-strip-<skin>-<layout>.png.
# Usage: scripts/render-loudness-strip.sh [BUILD_DIR]   (default build/release, as scripts/run.sh builds it)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="${1:-$ORVANE_ROOT/build/release}"
validate="$build/tools/orvane-validate/orvane-validate"
[ -x "$validate" ] || { echo "error: build orvane-validate first (bash scripts/run.sh)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for channels in 2 6; do
    for part in 1 2 3; do
        sox -q -n -r 48000 -b 24 -c "$channels" "$work/part$part-$channels.wav" synth 10 pinknoise synth 10 sine mix 220 \
            sine mix 330 lowpass 9000 highpass 40 norm "$((-30 + 6 * part))"
    done
    sox -q "$work/part1-$channels.wav" "$work/part2-$channels.wav" "$work/part3-$channels.wav" "$work/programme-$channels.wav"
done

mkdir -p "$ORVANE_ROOT/docs"
for skin in Default Compact; do
    for layout in stereo:2 5.1:6; do
        name="${layout%%:*}"; channels="${layout##*:}"
        out="$ORVANE_ROOT/docs/loudness-strip-${skin,,}-$name.png"
        "$validate" --snapshot "$out" --loudness --skin "$skin" --values none "$work/programme-$channels.wav" \
            > /dev/null 2> "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
        echo "written: ${out#"$ORVANE_ROOT"/}"
    done
done
