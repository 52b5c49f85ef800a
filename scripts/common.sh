# Shared settings for the build scripts; sourced, not run.
ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANE_JOBS="${ORVANE_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvane-ccache}"
export CCACHE_BASEDIR="$ORVANE_ROOT"
export CCACHE_NOHASHDIR=1
# pch_defines and time_macros let the cache serve sources compiled from a precompiled header.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# orvane_build DIR [cmake options...] [--target TARGET...]: configures DIR and builds into it everything,
# or only the targets named after --target.
orvane_build() {
    local dir="$1"; shift
    local options=() targets=()
    while [ $# -gt 0 ]; do
        if [ "$1" = --target ]; then shift; targets=("$@"); break; fi
        options+=("$1"); shift
    done
    cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${options[@]}"
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$ORVANE_JOBS" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$ORVANE_JOBS"
    fi
}
