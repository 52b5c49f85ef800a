#!/usr/bin/env bash
# The speed and memory of orvane-validate's loudness mode on one long file, beside libebur128 in the
# same run:
#   bench/loudness-speed.sh [BUILD]        (BUILD defaults to build/test-normal)
# Generates a 10-minute and a 1-hour stereo 48 kHz 24-bit WAV with sox (pink noise whose level moves)
# and FLAC copies of them (the FLAC is decoded from start to end, the WAV read by offset), warms the
# page cache and the FFT plans, then times each run (best of ORVANE_BENCH_RUNS, default 3):
#   libebur128 (bench/ebur128: one thread, I + LRA + true peak + sample peak) and orvane-validate
#   --json, on the cores given by ORVANE_BENCH_ALL (default 2-14, cores 0 and 1 being kept for CI's
#   timing run) and pinned to ORVANE_BENCH_PAIR (default 2,3),
# and prints the realtime factors (seconds of audio per second of wall-clock time), orvane's factor
# over libebur128's, and the peak resident memory (/usr/bin/time -v) of each orvane run.
set -euo pipefail

build="${1:-$(dirname "$0")/../build/test-normal}"
tool="$build/tools/orvane-validate/orvane-validate"
reference="$build/bench/ebur128/orvane-ebur128-file"
all="${ORVANE_BENCH_ALL:-2-14}"
pair="${ORVANE_BENCH_PAIR:-2,3}"
runs="${ORVANE_BENCH_RUNS:-3}"
for program in "$tool" "$reference" sox ffmpeg /usr/bin/time; do
    command -v "$program" > /dev/null || { echo "loudness-speed: $program not found (build the benchmarks first)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

generate() { # name, seconds
    sox -n -r 48000 -c 2 -b 24 "$work/$1.wav" synth "$2" pinknoise pinknoise tremolo 0.1 60 vol -14 dB
    ffmpeg -nostdin -loglevel error -y -i "$work/$1.wav" "$work/$1.flac"
}
generate ten 600
generate hour 3600
cat "$work"/*.wav "$work"/*.flac > /dev/null
"$tool" --json "$work/ten.wav" > /dev/null # measures the FFT plans once and keeps them

# best_wall CORES COMMAND...: the shortest wall-clock time of the runs, in seconds.
best_wall() {
    local cores="$1"; shift
    local best=""
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s.%N)
        taskset -c "$cores" "$@" > /dev/null
        end=$(date +%s.%N)
        best=$(python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(t if b=='' or t<float(b) else b)" "$start" "$end" "$best")
    done
    echo "$best"
}
peak_kb() { # CORES COMMAND...: the peak resident memory in kB
    local cores="$1"; shift
    /usr/bin/time -v taskset -c "$cores" "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}
factor() { python3 -c "import sys; print('%.0f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
ratio() { python3 -c "import sys; print('%.1f' % (float(sys.argv[2]) / float(sys.argv[1])))" "$1" "$2"; }

count_cores() { taskset -c "$1" nproc; }
printf '%-34s %8s %14s %14s %8s %12s\n' "10-minute stereo file" cores "libebur128 ×rt" "orvane ×rt" "ratio" "orvane peak"
for cores in "$all" "$pair"; do
    reference_wall=$(best_wall "$cores" "$reference" "$work/ten.wav")
    for file in ten.wav ten.flac; do
        orvane_wall=$(best_wall "$cores" "$tool" --json "$work/$file")
        printf '%-34s %8s %14s %14s %7s× %9s kB\n' "$file (taskset -c $cores)" "$(count_cores "$cores")" "$(factor 600 "$reference_wall")" \
            "$(factor 600 "$orvane_wall")" "$(ratio "$reference_wall" "$orvane_wall")" "$(peak_kb "$cores" "$tool" --json "$work/$file")"
    done
done
echo
printf '%-34s %12s %12s\n' "peak memory (taskset -c $all)" "10 minutes" "1 hour"
for kind in wav flac; do
    printf '%-34s %9s kB %9s kB\n' "orvane-validate, $kind" "$(peak_kb "$all" "$tool" --json "$work/ten.$kind")" "$(peak_kb "$all" "$tool" --json "$work/hour.$kind")"
done
printf '%-34s %9s kB %9s kB\n' "libebur128" "$(peak_kb "$all" "$reference" "$work/ten.wav")" "$(peak_kb "$all" "$reference" "$work/hour.wav")"
echo
echo "libebur128:  $(taskset -c "$all" "$reference" "$work/ten.wav")"
echo "orvane:      $(taskset -c "$all" "$tool" --json "$work/ten.wav" | python3 -c "import json,sys; o=json.loads(sys.stdin.readline()); print('integrated %.2f range %.2f truePeak %.2f samplePeak %.2f' % (o['integrated_lufs'], o['loudness_range_lu'], o['max_true_peak_dbtp'], o['max_sample_peak_dbfs']))")"
