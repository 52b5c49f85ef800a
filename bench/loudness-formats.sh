#!/usr/bin/env bash
# Speed of orvane-validate's loudness mode by format, beside a reference on the same files, in one run:
#   bench/loudness-formats.sh [BUILD_FOLDER] [MINUTES]
# Makes a programme-like stereo signal (48 kHz, MINUTES long, 10 by default: two pink noises whose
# level moves, and a tone) with ffmpeg as a 24-bit WAV and as FLAC, MP3 (256 kbit/s) and AAC
# (256 kbit/s), then times on each file orvane-validate --json and ffmpeg's ebur128 filter with its
# true peak (ffmpeg -nostats -i F -filter_complex ebur128=peak=true -f null -), and on the WAV also
# libebur128 (integrated, range and true peak, fed by the framework's reader: orvane_bench's
# Libebur128File on the same file). Each figure is the best of three runs; "realtime" is seconds of
# audio per second of wall-clock time. The integrated loudness of both is shown as a check.
# Run it pinned as CI's timing run would be, e.g. taskset -c 2-14 bench/loudness-formats.sh.
set -euo pipefail

build="${1:-$(dirname "$0")/../build/test-normal}"
minutes="${2:-10}"
tool="$build/tools/orvane-validate/orvane-validate"
bench="$build/bench/orvane_bench"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
seconds=$((minutes * 60))

ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i \
    "anoisesrc=c=pink:r=48000:a=0.4:seed=1:d=$seconds[a];anoisesrc=c=pink:r=48000:a=0.4:seed=2:d=$seconds[b];[a][b]amerge=inputs=2,lowpass=f=5000,volume='0.6+0.3*sin(2*PI*t/7)':eval=frame[n];sine=f=440:r=48000:d=$seconds,volume=0.1,aformat=channel_layouts=stereo[s];[n][s]amix=inputs=2:normalize=0" \
    -c:a pcm_s24le "$work/programme.wav"
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/programme.wav" "$work/programme.flac"
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/programme.wav" -c:a libmp3lame -b:a 256k "$work/programme.mp3"
ffmpeg -nostdin -hide_banner -loglevel error -i "$work/programme.wav" -c:a aac -b:a 256k "$work/programme.m4a"
"$tool" --json "$work/programme.wav" > /dev/null # measures the FFT plans once and keeps them

cores=$(python3 -c 'import os; print(len(os.sched_getaffinity(0)))')
echo "A ${minutes}-minute stereo 48 kHz programme, on $cores cores ($(nproc --all) on the machine); best of 3 runs."
libebur128=""
if [ -x "$bench" ]; then
    ORVANE_BENCH_FILE="$work/programme.wav" "$bench" --benchmark_filter='^Libebur128File/' --benchmark_format=json > "$work/bench.json" 2> /dev/null
    libebur128="$work/bench.json"
fi

python3 - "$work" "$tool" "$seconds" "$libebur128" <<'PY'
import json, re, subprocess, sys, time
work, tool, seconds, libebur128 = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]

def best(command):
    times, output = [], ""
    for _ in range(3):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True)
        times.append(time.perf_counter() - start)
        output = done.stdout + done.stderr
    return min(times), output

rows = []
for label, name in [("WAV 24-bit", "programme.wav"), ("FLAC", "programme.flac"), ("MP3 256k", "programme.mp3"), ("AAC 256k", "programme.m4a")]:
    path = f"{work}/{name}"
    ours, out = best([tool, "--json", path])
    ours_i = json.loads(out.splitlines()[0])["integrated_lufs"]
    theirs, err = best(["ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", path, "-filter_complex", "ebur128=peak=true", "-f", "null", "-"])
    theirs_i = float(re.findall(r"I:\s+(-?[\d.]+) LUFS", err)[-1])
    rows.append((label, "orvane-validate", ours, f"{ours_i:.2f}"))
    rows.append((label, "ffmpeg ebur128", theirs, f"{theirs_i:.1f}"))
    if name.endswith(".wav") and libebur128:
        b = [x for x in json.load(open(libebur128))["benchmarks"] if x["name"].startswith("Libebur128File")][0]
        rows.append((label, "libebur128", seconds / b["realtime"], f"{b['integrated']:.2f}"))

print(f"{'format':<12} {'meter':<16} {'seconds':>8} {'realtime':>9} {'integrated LUFS':>16}")
for label, meter, wall, integrated in rows:
    print(f"{label:<12} {meter:<16} {wall:8.2f} {seconds / wall:8.0f}x {integrated:>16}")
PY
