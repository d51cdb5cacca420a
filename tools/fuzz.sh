#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the libFuzzer targets in a clang tree (build-fuzz) and
# runs each one for SECONDS (default 20, or $TLV_FUZZ_SECONDS) on a copy of its seed corpus:
# tests/fuzz/corpus/<target>/ and what the build's seed tool wrote to build-fuzz/fuzz-seeds/.
# Every target runs at once (CI), or at most $TLV_FUZZ_JOBS at a time; TARGET names pick some
# (fuzz_zip or zip). TLV_JOBS limits the build's jobs. Exits non-zero when a target does not
# build or finds a crash, a leak or a hang.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TLV_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-${TLV_FUZZ_SECONDS:-20}}
shift $(($# > 0 ? 1 : 0))

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed" >&2
  exit 1
fi

# The fuzz targets live in the test tree; only they are built.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTLV_BUILD_FUZZ=ON -DTLV_BUILD_TESTS=ON -DTLV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${TLV_JOBS:-$(nproc)}" --target tlv_fuzzers

bin="$build/fuzz-bin"
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=("fuzz_${t#fuzz_}"); done
else
  mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built" >&2
  exit 1
fi
for t in "${targets[@]}"; do
  if [ ! -x "$bin/$t" ]; then
    echo "fuzz: no target $t" >&2
    exit 1
  fi
done
jobs=${TLV_FUZZ_JOBS:-${#targets[@]}}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
# The project's leak suppressions: leaks inside libraries the engine cannot free.
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The readers' log lines go to standard error without an engine; libFuzzer keeps its own
# output and the sanitizers' reports when it closes that (-close_fd_mask=2).

run() {
  local t=$1
  mkdir -p "$work/$t"
  for seeds in "$root/tests/fuzz/corpus/$t" "$build/fuzz-seeds/$t"; do
    if [ -d "$seeds" ]; then cp -r "$seeds/." "$work/$t/"; fi
  done
  "$bin/$t" "$work/$t" -max_total_time="$seconds" -seed=1 -timeout=20 -rss_limit_mb=3072 \
    -max_len=65536 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" >"$work/$t.log" 2>&1
}

status=0
report() {
  local t=$1 result=$2
  if [ "$result" -eq 0 ]; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $t ok (${runs:-?} runs in ${seconds}s)"
  else
    echo "fuzz: $t FAILED; its log:" >&2
    tail -n 60 "$work/$t.log" >&2
    status=1
  fi
}

# At most $jobs targets at a time, each reported as it ends.
declare -A running=()
for t in "${targets[@]}"; do
  while [ ${#running[@]} -ge "$jobs" ]; do
    wait -n -p done_pid && result=0 || result=$?
    report "${running[$done_pid]}" "$result"
    unset "running[$done_pid]"
  done
  run "$t" &
  running[$!]=$t
done
while [ ${#running[@]} -gt 0 ]; do
  wait -n -p done_pid && result=0 || result=$?
  report "${running[$done_pid]}" "$result"
  unset "running[$done_pid]"
done
exit $status
