#!/usr/bin/env bash
# The speed and memory of orvane-validate's loudness mode on one long file, beside libebur128 in the
# same run:
#   bench/loudness-speed.sh [BUILD]        (BUILD defaults to build/test-normal)
# Generates a 10-minute and a 1-hour stereo 48 kHz 24-bit WAV with sox (pink noise whose level moves)
# and FLAC copies of them (the FLAC is decoded from start to end, the WAV read by offset), warms the
# page cache and the FFT plans, then times each run (the fastest of ORVANE_BENCH_RUNS, default 3):
#   libebur128 (bench/ebur128: one thread, I + LRA + true peak + sample peak) and orvane-validate
#   --json, on the cores given by ORVANE_BENCH_ALL (default 2-14, cores 0 and 1 being kept for CI's
#   timing run) and pinned to ORVANE_BENCH_PAIR (default 2,3),
# and prints the realtime factors (seconds of audio per second of wall-clock time), orvane's factor
# over libebur128's, the same from the CPU times (orvane's shared out over the cores: what the ratio
# would be on otherwise idle cores if its work spread evenly, an upper bound),
# and the peak resident memory (/usr/bin/time) of each run; the 1-hour files give the memory only.
set -euo pipefail

build="${1:-$(dirname "$0")/../build/test-normal}"
tool="$build/tools/orvane-validate/orvane-validate"
reference_program="$build/bench/ebur128/orvane-ebur128-file"
all="${ORVANE_BENCH_ALL:-2-14}"
pair="${ORVANE_BENCH_PAIR:-2,3}"
runs="${ORVANE_BENCH_RUNS:-3}"
for program in "$tool" "$reference_program" sox ffmpeg /usr/bin/time; do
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

# measure CORES COMMAND...: "wall cpu peak" of the run with the shortest wall-clock time: seconds,
# CPU seconds (user + system) and peak resident memory in kB.
measure() {
    local cores="$1"; shift
    local best=""
    for _ in $(seq "$runs"); do
        local line
        line=$(/usr/bin/time -f "%e %U %S %M" taskset -c "$cores" "$@" 2>&1 > /dev/null | tail -1)
        best=$(python3 -c "
import sys
w, u, s, m = sys.argv[1].split()
line = '%s %.2f %s' % (w, float(u) + float(s), m)
print(line if sys.argv[2] == '' or float(w) < float(sys.argv[2].split()[0]) else sys.argv[2])" "$line" "$best")
    done
    echo "$best"
}
field() { echo "$1" | cut -d' ' -f"$2"; }
factor() { python3 -c "import sys; print('%.0f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }
ratio() { python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) (on $(nproc --all) cores)"
printf '%-28s %5s %11s %11s %7s %9s %11s %10s\n' "10-minute stereo, 48 kHz" cores "ebur128 ×rt" "orvane ×rt" ratio "CPU ratio" "orvane CPU" "peak"
for cores in "$all" "$pair"; do
    reference=$(measure "$cores" "$reference_program" "$work/ten.wav")
    for file in ten.wav ten.flac; do
        orvane=$(measure "$cores" "$tool" --json "$work/$file")
        # The CPU ratio: libebur128's CPU time over orvane's shared out over the cores, what the ratio
        # would be on cores nothing else runs on if orvane's work spread evenly (an upper bound).
        printf '%-28s %5s %11s %11s %6s× %8s× %9s s %7s kB\n' "$file (taskset -c $cores)" "$(taskset -c "$cores" nproc)" \
            "$(factor 600 "$(field "$reference" 1)")" "$(factor 600 "$(field "$orvane" 1)")" "$(ratio "$(field "$reference" 1)" "$(field "$orvane" 1)")" \
            "$(python3 -c "import sys; print('%.1f' % (float(sys.argv[1]) / (float(sys.argv[2]) / int(sys.argv[3]))))" "$(field "$reference" 2)" "$(field "$orvane" 2)" "$(taskset -c "$cores" nproc)")" \
            "$(field "$orvane" 2)" "$(field "$orvane" 3)"
    done
done
echo
printf '%-28s %12s %12s\n' "peak memory (-c $all)" "10 minutes" "1 hour"
for kind in wav flac; do
    printf '%-28s %9s kB %9s kB\n' "orvane-validate, $kind" "$(field "$(measure "$all" "$tool" --json "$work/ten.$kind")" 3)" "$(field "$(measure "$all" "$tool" --json "$work/hour.$kind")" 3)"
done
printf '%-28s %9s kB %9s kB\n' "libebur128, wav" "$(field "$(measure "$all" "$reference_program" "$work/ten.wav")" 3)" "$(field "$(measure "$all" "$reference_program" "$work/hour.wav")" 3)"
echo
echo "libebur128:  $(taskset -c "$all" "$reference_program" "$work/ten.wav")"
echo "orvane:      $(taskset -c "$all" "$tool" --json "$work/ten.wav" | python3 -c "import json,sys; o=json.loads(sys.stdin.readline()); print('integrated %.2f range %.2f truePeak %.2f samplePeak %.2f' % (o['integrated_lufs'], o['loudness_range_lu'], o['max_true_peak_dbtp'], o['max_sample_peak_dbfs']))")"
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
