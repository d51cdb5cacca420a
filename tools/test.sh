#!/usr/bin/env bash
# Installs the packages, builds the normal and the sanitizer tree, and runs every test in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-packages.sh"
jobs=${TLV_JOBS:-$(nproc)}
# TLV_WERROR=ON (CI) turns every warning into an error.
werror=${TLV_WERROR:-OFF}

# Both trees are configured with their tests on, whatever an earlier configuration said.
# Line tables (-g1) are what a failing test's backtrace needs, at two thirds of -g's compile time.
bash "$root/tools/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLV_BUILD_TESTS=ON -DTLV_WERROR="$werror" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DTLV_UNITY_BUILD=ON
bash "$root/tools/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTLV_SANITIZE=ON -DTLV_BUILD_TESTS=ON \
  -DTLV_BUILD_BENCH=OFF -DTLV_WERROR="$werror" -DTLV_UNITY_BUILD=ON

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Window tests need an X server; everything else ignores it. It must not reset when its last
# client leaves: a test that opens its next window then would find no server and no window. A tree without tests is a failure.
# A tree without timings of its own starts from tools/test-costs.txt (the slow tests' seconds,
# in CTest's format), so the long tests start first and the cores do not end on a long tail.
run_ctest() {
  if [ ! -f "$1/Testing/Temporary/CTestCostData.txt" ]; then
    mkdir -p "$1/Testing/Temporary"
    cp "$root/tools/test-costs.txt" "$1/Testing/Temporary/CTestCostData.txt"
  fi
  local log
  log=$(mktemp)
  if xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$1" --no-tests=error --output-on-failure \
      -j"$jobs" --timeout 300 2>&1 | tee "$log"; then
    rm -f "$log"
    return 0
  fi
  # The leak checker's own tracer sometimes crashes at exit beside the GL driver's threads, and
  # leaks of a library unloaded before the check have no names to suppress; a test whose cases
  # passed and that failed only so runs once more. Any other failure stands.
  if bash "$root/tools/only-leak-checker-noise.sh" "$log"; then
    rm -f "$log"
    echo "test: rerunning the tests whose leak check crashed"
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$1" --rerun-failed --output-on-failure --timeout 300
    return
  fi
  rm -f "$log"
  return 1
}
status=0
run_ctest "$root/build" || status=1
run_ctest "$root/build-asan" || status=1
if [ -x "$root/tools/fuzz.sh" ]; then bash "$root/tools/fuzz.sh" || status=1; fi
exit $status
