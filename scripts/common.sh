# Shared settings for the build scripts; sourced, not run.
ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANE_JOBS="${ORVANE_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvane-ccache}"
export CCACHE_BASEDIR="$ORVANE_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime

# orvane_build DIR [cmake options...]: configures (once) and builds everything into DIR.
orvane_build() {
    local dir="$1"; shift
    cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
    cmake --build "$dir" -j "$ORVANE_JOBS"
}
