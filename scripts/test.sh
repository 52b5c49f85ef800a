#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, an ASan+UBSan build and a ThreadSanitizer build.
# Usage: scripts/test.sh [normal|sanitize|thread]...   (default: all three)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bash "$ORVANE_ROOT/scripts/install-deps.sh"

configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=(normal sanitize thread)

for config in "${configs[@]}"; do
    dir="$ORVANE_ROOT/build/test-$config"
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
                  labels=(-LE "no-asan") ;;
        thread)   export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ORVANE_ROOT/tests/tsan.supp"
                  labels=(-LE "no-tsan") ;;
    esac
    (cd "$dir" && ctest --no-tests=error --output-on-failure -j "$ORVANE_JOBS" "${labels[@]}")
done
