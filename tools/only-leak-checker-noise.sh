#!/usr/bin/env bash
# only-leak-checker-noise.sh LOG: given a ctest log written with --output-on-failure, succeeds when
# at least one test failed and every failed test's output shows its cases passed, none failed, and
# then one of the leak checker's own faults at exit:
# - the checker crashing ("LeakSanitizer has encountered a fatal error");
# - leaks allocated wholly inside libraries already unloaded, whose frames it cannot name
#   ("(<unknown module>)" in every frame but the allocator's own), which no suppression can match.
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
  cur != "" && /LeakSanitizer: detected memory leaks/ { leaks[cur] = 1 }
  cur != "" && /^ +#[1-9][0-9]* 0x/ {
    if ($0 ~ /\(<unknown module>\)$/) unloaded[cur] = 1
    else named[cur] = 1
  }
  END {
    n = 0
    for (t in failed) {
      n++
      if (!(t in passed) || (t in bad)) exit 1
      if (!(t in tracer) && !((t in leaks) && (t in unloaded) && !(t in named))) exit 1
    }
    exit n == 0
  }
' "$1"
