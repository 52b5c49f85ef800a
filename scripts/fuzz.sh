#!/usr/bin/env bash
# A longer fuzzing campaign over every libFuzzer target of tests/fuzz/: builds them (clang, ASan+UBSan,
# in build/test-fuzz/ as scripts/test.sh does), then fuzzes all targets at the same time, each with
# ORVANE_FUZZ_WORKERS processes (default 1; ORVANE_FUZZ_WORKERS_<target>, e.g. ORVANE_FUZZ_WORKERS_skin=2,
# for one target) for SECONDS (default 600), from its seed corpus and its regressions, on scratch copies in
# build/test-fuzz/campaign/<target>/ (the repository stays untouched). At the end it prints, for
# each target, the executions, the executions per second, the coverage and what was found; inputs
# that made a target fail are in build/test-fuzz/campaign/<target>/artifacts/ and belong, once fixed,
# in tests/fuzz/regressions/<target>/.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-600}"
workers="${ORVANE_FUZZ_WORKERS:-1}"
dir="$ORVANE_ROOT/build/test-fuzz"

cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DORVANE_SANITIZE=address;undefined" \
    -DORVANE_BUILD_FUZZERS=ON -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCH=OFF > /dev/null
cmake --build "$dir" -j "$ORVANE_JOBS" --target orvane_fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$ORVANE_ROOT/tests/lsan.supp"

names=()
for fuzzer in "$dir"/tests/fuzz/orvane_fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name="${fuzzer##*/orvane_fuzz_}"
    work="$dir/campaign/$name"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts" "$work/logs"
    for seeds in "$ORVANE_ROOT/tests/fuzz/corpus/$name" "$ORVANE_ROOT/tests/fuzz/regressions/$name"; do
        [ -d "$seeds" ] && cp -r "$seeds/." "$work/corpus/"
    done
    count_variable="ORVANE_FUZZ_WORKERS_$name"
    count="${!count_variable:-$workers}"
    echo "$count" > "$work/workers"
    for ((w = 0; w < count; ++w)); do
        # Each process fuzzes on its own and merges what it finds into the shared corpus folder;
        # -fork and -jobs are not used so that every process runs for the whole time.
        "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" -reload=10 "$work/corpus" > "$work/logs/worker-$w.log" 2>&1 &
    done
    names+=("$name")
done
echo "fuzzing ${names[*]} for $seconds s"
failed=0
wait || failed=1

total=0
for name in "${names[@]}"; do
    work="$dir/campaign/$name"
    executions=0 rate=0
    for log in "$work"/logs/*.log; do
        # A process that stopped on a finding prints its statistics twice: the last ones count.
        runs=$(grep -E "^stat::number_of_executed_units" "$log" | tail -n 1 | awk '{print $2}' || true)
        per=$(grep -E "^stat::average_exec_per_sec" "$log" | tail -n 1 | awk '{print $2}' || true)
        executions=$((executions + ${runs:-0}))
        rate=$((rate + ${per:-0}))
    done
    total=$((total + executions))
    coverage=$(grep -hE "DONE|pulse|NEW" "$work"/logs/*.log | tail -n 1 | grep -oE "cov: [0-9]+ ft: [0-9]+" || true)
    found=$(find "$work/artifacts" -type f | wc -l)
    printf '%-12s %12d executions %8d per second (%d processes)  %s  corpus %d  failing inputs %d\n' \
        "$name" "$executions" "$rate" "$(cat "$work/workers")" "$coverage" "$(find "$work/corpus" -type f | wc -l)" "$found"
    if [ "$found" -gt 0 ]; then
        failed=1
        find "$work/artifacts" -type f
        grep -hE "^(==[0-9]+==ERROR|SUMMARY|.*fuzzer: )" "$work"/logs/*.log | sort | uniq -c | head -n 20
    fi
done
echo "total: $total executions"
exit $failed
