#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds one tree.
# TLV_JOBS sets the number of parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# A compiler cache, if there is one, is shared by every clone on the machine: paths relative to
# the repository, the working directory out of the hash, the compiler known by its content.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_COMPILERCHECK=content
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j"${TLV_JOBS:-$(nproc)}"
