#!/usr/bin/env bash
# only-tracer-crashes.sh LOG: given a ctest log written with --output-on-failure, succeeds when at
# least one test failed and every failed test's output shows its cases passed, none failed, and
# the leak checker itself crashing ("LeakSanitizer has encountered a fatal error").
set -euo pipefail
awk '
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    cur = ""
    if ($0 ~ /\*\*\*(Failed|Exception|Timeout)|Not Run|Subprocess/) { cur = $4; failed[cur] = 1 }
    next
  }
  /^ +Start +[0-9]+: / { cur = ""; next }
  cur != "" && /\[  PASSED  \]/ { passed[cur] = 1 }
  cur != "" && /\[  FAILED  \]/ { bad[cur] = 1 }
  cur != "" && /LeakSanitizer has encountered a fatal error/ { tracer[cur] = 1 }
  END {
    n = 0
    for (t in failed) { n++; if (!(t in passed) || (t in bad) || !(t in tracer)) exit 1 }
    exit n == 0
  }
' "$1"
