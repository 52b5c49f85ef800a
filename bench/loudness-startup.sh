#!/usr/bin/env bash
# Start-up and --jobs figures of orvane-validate's loudness mode, beside the file benchmark:
#   bench/loudness-startup.sh [path/to/orvane-validate]
# Generates its files with sox in a temporary folder, runs the tool once to measure and keep the FFT
# plans (FFTW wisdom, in a cache folder of its own), then times: one 1-second file, 20 two-second
# files in one call, and eight 60-second files with --jobs 1 and --jobs 4. Uses hyperfine when it is
# installed (apt-get install hyperfine; not needed by CI), else the best of five runs by Python.
# The libebur128 comparison is the Google benchmark: orvane_bench --benchmark_filter=File
set -euo pipefail

tool="${1:-$(dirname "$0")/../build/test-normal/tools/orvane-validate/orvane-validate}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"

sox -n -r 48000 -c 2 -b 24 "$work/one.wav" synth 1 pinknoise vol -18 dB
for i in $(seq -w 1 20); do
    sox -n -r 48000 -c 2 -b 24 "$work/two-$i.wav" synth 2 pinknoise vol -$((10 + 10#$i)) dB
done
for i in $(seq 1 8); do
    sox -n -r 48000 -c 2 -b 24 "$work/minute-$i.wav" synth 60 pinknoise vol -$((12 + i)) dB
done

"$tool" --json "$work/one.wav" > /dev/null # the first run measures the plans and keeps them

time_it() { # name, command...
    local name="$1"; shift
    if command -v hyperfine > /dev/null; then
        hyperfine --warmup 1 --runs 10 --style basic --export-json "$work/h.json" "$*" > /dev/null
        python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print('%-34s %8.1f ms (mean of %d, sd %.1f)' % (sys.argv[2], r['mean']*1000, len(r['times']), r['stddev']*1000))" "$work/h.json" "$name"
    else
        python3 - "$name" "$@" <<'PY'
import subprocess, sys, time
name, command = sys.argv[1], sys.argv[2:]
best = min((lambda t: (subprocess.run(command, stdout=subprocess.DEVNULL, check=True), time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(5))
print('%-34s %8.1f ms (best of 5)' % (name, best * 1000))
PY
    fi
}

time_it "1-second file" "$tool" --json "$work/one.wav"
time_it "20 two-second files" "$tool" --json "$work"/two-*.wav
time_it "8 one-minute files, --jobs 1" "$tool" --json --jobs 1 "$work"/minute-*.wav
time_it "8 one-minute files, --jobs 4" "$tool" --json --jobs 4 "$work"/minute-*.wav
