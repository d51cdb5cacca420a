#!/usr/bin/env bash
# tsan.sh [FOLDER...]: builds a ThreadSanitizer tree (build-tsan) with the test binaries of the
# folders whose code runs threads (app, audio, media, io, platform; or the FOLDERs named) and
# runs their tests under a virtual X server. Exits non-zero when a test fails or ThreadSanitizer
# reports a race. TLV_JOBS limits the build's and CTest's jobs (default: every core).
# For developers: CI runs the normal and the AddressSanitizer trees only.
#
# The tree compiles file by file: in unity batches the test files' helpers in `namespace {}`
# would share a unit. tools/tsan.supp holds the suppressions, each for a report wholly inside a
# library.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TLV_TSAN_BUILD_DIR:-$root/build-tsan}
jobs=${TLV_JOBS:-$(nproc)}
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(app audio media io platform)

export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_COMPILERCHECK=content
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTLV_SANITIZE_THREAD=ON -DTLV_BUILD_TESTS=ON \
  -DTLV_BUILD_BENCH=OFF -DTLV_UNITY_BUILD=OFF >/dev/null
targets=()
for f in "${folders[@]}"; do targets+=("tests/$f/all"); done
# The app folder's smoke tests start the game itself.
for f in "${folders[@]}"; do [ "$f" != app ] || targets+=(numori); done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# Libraries whose worker threads run none of the engine's code and synchronise in ways
# ThreadSanitizer cannot see keep their work on the calling thread: Mesa's llvmpipe rasteriser
# and the OpenMP runtime under FluidSynth.
export LP_NUM_THREADS=0 OMP_NUM_THREADS=1
# Every report is kept (halt_on_error=0) and fails its test at the end (exitcode 66).
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp:print_suppressions=0:halt_on_error=0:exitcode=66:second_deadlock_stack=1:history_size=4"
status=0
for f in "${folders[@]}"; do
  echo "tsan: the tests of $f"
  # A folder without timings of its own starts from the slow tests' seconds, as tools/test.sh does.
  costs="$build/tests/$f/Testing/Temporary/CTestCostData.txt"
  if [ ! -f "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    cp "$root/tools/test-costs.txt" "$costs"
  fi
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$build/tests/$f" --no-tests=error --output-on-failure \
    -j"$jobs" --timeout 900 || status=1
done
exit $status
