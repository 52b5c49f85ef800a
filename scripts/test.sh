#!/usr/bin/env bash
# Builds and runs the whole test suite in three builds, four phases:
#   normal    gcc, RelWithDebInfo: every target, every test (Ardour included)
#   sanitize  clang, AddressSanitizer + UndefinedBehaviorSanitizer: every target but the benchmarks,
#             the libFuzzer targets included, and every test a sanitizer build can run
#   thread    gcc, ThreadSanitizer: the targets whose tests start threads (the unit tests with the
#             audio-thread stress run, and the command-line tools with their tests), and those tests
#   fuzz      the sanitize build's libFuzzer targets, each run briefly (builds them there if needed)
# Usage: scripts/test.sh [normal|sanitize|thread|fuzz]...   (default: all four)
# ORVANE_JOBS sets the compile and test jobs (default: the cores this process may use).
# ORVANE_FUZZ_SECONDS sets the fuzzing time shared by all fuzz targets (default 60).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ORVANE_ROOT/scripts/install-deps.sh"

# The sources follow .clang-format before anything is built.
bash "$ORVANE_ROOT/scripts/check-format.sh"

configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(normal sanitize thread fuzz)

# Each phase prints its wall and CPU time, so that a run shows where its time went.
phase_time() { TIMEFORMAT="=== $1: %R s wall, %U s user, %S s sys"; }

# The sanitizer build keeps line tables only (enough for every report's stack) and optimises lightly,
# and links with lld: the GNU linker takes minutes over each module that carries the fuzz coverage
# tables. One build serves the tests and the fuzz targets, so the framework is compiled once for both.
sanitize_options=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG"
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
    -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld
    "-DORVANE_SANITIZE=address;undefined" -DORVANE_BUILD_FUZZERS=ON -DORVANE_BUILD_BENCH=OFF)
# The normal build keeps line tables and function names only (-g1: enough for every stack a failure
# prints), which compiles and links faster than full debug information.
normal_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
thread_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
    -DORVANE_SANITIZE=thread -DORVANE_BUILD_BENCH=OFF)
# The ThreadSanitizer build's targets and the labels of their tests.
thread_targets=(orvane_threaded_tests)
thread_labels="^(unit|stress|tools)$"

export_asan_options() {
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # clang's leak checker crashes at exit reading the thread-local storage of a plug-in module the
    # host has unloaded; without TLS as a root it reports more, never less.
    export LSAN_OPTIONS="suppressions=$ORVANE_ROOT/tests/lsan.supp:use_tls=0"
}

# run_fuzzers DIR: runs each fuzz target built in DIR for its share of ORVANE_FUZZ_SECONDS, from its
# seed corpus and its regressions, on a scratch copy so the repository stays untouched.
run_fuzzers() {
    local dir="$1"
    local fuzzers=("$dir"/tests/fuzz/orvane_fuzz_*)
    local share=$(( ${ORVANE_FUZZ_SECONDS:-60} / ${#fuzzers[@]} ))
    [ "$share" -lt 1 ] && share=1
    export_asan_options
    for fuzzer in "${fuzzers[@]}"; do
        [ -x "$fuzzer" ] || { echo "no fuzz target built in $dir/tests/fuzz" >&2; exit 1; }
        local name="${fuzzer##*/orvane_fuzz_}"
        # ORVANE_FUZZ_SKIP names targets the short run leaves to scripts/fuzz.sh (default: none).
        if [[ " ${ORVANE_FUZZ_SKIP-} " == *" $name "* ]]; then
            echo "--- not fuzzing $name here (ORVANE_FUZZ_SKIP)"
            continue
        fi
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

run_tests() {
    local dir="$1"; shift
    (cd "$dir" && ctest --no-tests=error --output-on-failure -j "$ORVANE_JOBS" "$@")
}

for config in "${configs[@]}"; do
    case "$config" in
        normal)
            dir="$ORVANE_ROOT/build/test-normal"
            phase_time "normal build";    time orvane_build "$dir" "${normal_options[@]}"
            phase_time "normal tests";    time run_tests "$dir" ;;
        sanitize)
            dir="$ORVANE_ROOT/build/test-sanitize"
            phase_time "sanitize build";  time orvane_build "$dir" "${sanitize_options[@]}"
            export_asan_options
            phase_time "sanitize tests";  time run_tests "$dir" -LE "no-asan" ;;
        fuzz)
            dir="$ORVANE_ROOT/build/test-sanitize"
            phase_time "fuzz build";      time orvane_build "$dir" "${sanitize_options[@]}" --target orvane_fuzzers
            phase_time "fuzz runs";       time run_fuzzers "$dir" ;;
        thread)
            dir="$ORVANE_ROOT/build/test-thread"
            phase_time "thread build";    time orvane_build "$dir" "${thread_options[@]}" --target "${thread_targets[@]}"
            export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ORVANE_ROOT/tests/tsan.supp"
            phase_time "thread tests";    time run_tests "$dir" -L "$thread_labels" -LE "no-tsan" ;;
        *) echo "unknown configuration: $config (normal, sanitize, thread or fuzz)" >&2; exit 2 ;;
    esac
done
