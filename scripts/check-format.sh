#!/usr/bin/env bash
# Checks that the system's own C++ sources follow .clang-format (Debian 12's clang-format 14).
# Usage: scripts/check-format.sh [--fix]   (--fix reformats them in place)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ORVANE_ROOT"
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^plugin/compat/')
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2> "${TMPDIR:-/tmp}/orvane-format.log"; then
    grep -E '^[^ ].*: (error|warning):' "${TMPDIR:-/tmp}/orvane-format.log" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
    echo "run: bash scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
