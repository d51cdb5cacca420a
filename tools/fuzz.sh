#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets in a clang tree (build-fuzz) and runs each
# one for SECONDS (default 20, or $TLV_FUZZ_SECONDS) on a copy of its seed corpus, all at once.
# Exits non-zero when a target does not build or finds a crash, a leak or a hang.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TLV_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-${TLV_FUZZ_SECONDS:-20}}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed" >&2
  exit 1
fi

# The fuzz targets live in the test tree; only they are built.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTLV_BUILD_FUZZ=ON -DTLV_BUILD_TESTS=ON -DTLV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tlv_fuzzers

bin="$build/fuzz-bin"
mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets built" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  if [ -d "$root/tests/fuzz/corpus/$t" ]; then cp -r "$root/tests/fuzz/corpus/$t/." "$work/$t/"; fi
  "$bin/$t" "$work/$t" -max_total_time="$seconds" -seed=1 -timeout=20 -rss_limit_mb=3072 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $t ok (${runs:-?} runs in ${seconds}s)"
  else
    echo "fuzz: $t FAILED; its log:" >&2
    tail -n 60 "$work/$t.log" >&2
    status=1
  fi
done
exit $status
