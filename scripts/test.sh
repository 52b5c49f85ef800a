#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, an ASan+UBSan build, a ThreadSanitizer build and
# a short run of the libFuzzer targets (clang, ASan+UBSan).
# Usage: scripts/test.sh [normal|sanitize|thread|fuzz]...   (default: all four)
# ORVANE_FUZZ_SECONDS sets the fuzzing time shared by all fuzz targets (default 60).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ORVANE_ROOT/scripts/install-deps.sh"

# The sources follow .clang-format before anything is built.
bash "$ORVANE_ROOT/scripts/check-format.sh"

configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(normal sanitize thread fuzz)

# run_fuzzers DIR: builds the fuzz targets only and runs each for its share of ORVANE_FUZZ_SECONDS,
# from its seed corpus and its regressions, on a scratch copy so the repository stays untouched.
run_fuzzers() {
    local dir="$1"
    cmake --build "$dir" -j "$ORVANE_JOBS" --target orvane_fuzzers
    local fuzzers=("$dir"/tests/fuzz/orvane_fuzz_*)
    local share=$(( ${ORVANE_FUZZ_SECONDS:-60} / ${#fuzzers[@]} ))
    [ "$share" -lt 1 ] && share=1
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$ORVANE_ROOT/tests/lsan.supp"
    for fuzzer in "${fuzzers[@]}"; do
        [ -x "$fuzzer" ] || continue
        local name="${fuzzer##*/orvane_fuzz_}"
        local work="$dir/fuzz-work/$name"
        rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
        for seeds in "$ORVANE_ROOT/tests/fuzz/corpus/$name" "$ORVANE_ROOT/tests/fuzz/regressions/$name"; do
            [ -d "$seeds" ] && cp -r "$seeds/." "$work/corpus/"
        done
        echo "--- fuzzing $name for $share s"
        "$fuzzer" -max_total_time="$share" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/" "$work/corpus" 2> "$work/log" \
            || { tail -n 80 "$work/log"; echo "fuzz target $name failed; inputs in $work/artifacts" >&2; exit 1; }
        grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$work/log" || true
    done
}

for config in "${configs[@]}"; do
    dir="$ORVANE_ROOT/build/test-$config"
    if [ "$config" = fuzz ]; then
        echo "=== fuzz build ==="
        cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DORVANE_SANITIZE=address;undefined" \
            -DORVANE_BUILD_FUZZERS=ON -DORVANE_BUILD_TESTS=ON -DORVANE_BUILD_BENCH=OFF
        echo "=== fuzz runs ==="
        run_fuzzers "$dir"
        continue
    fi
    echo "=== $config build ==="
    case "$config" in
        normal)   orvane_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
        sanitize) orvane_build "$dir" -DCMAKE_BUILD_TYPE=Debug "-DORVANE_SANITIZE=address;undefined" -DORVANE_BUILD_BENCH=OFF ;;
        thread)   orvane_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF ;;
        *) echo "unknown configuration: $config" >&2; exit 2 ;;
    esac
    echo "=== $config tests ==="
    labels=()
    case "$config" in
        sanitize) export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
                  export LSAN_OPTIONS="suppressions=$ORVANE_ROOT/tests/lsan.supp"
                  labels=(-LE "no-asan") ;;
        thread)   export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ORVANE_ROOT/tests/tsan.supp"
                  labels=(-LE "no-tsan") ;;
    esac
    (cd "$dir" && ctest --no-tests=error --output-on-failure -j "$ORVANE_JOBS" "${labels[@]}")
done
