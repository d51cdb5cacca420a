#!/usr/bin/env bash
# The rerun rule: only logs whose every failed test passed its cases and then lost its leak check
# to the checker's own crash, or to leaks wholly inside unloaded libraries, count; any other
# failure, or none, does not.
set -euo pipefail
script="$1/tools/only-leak-checker-noise.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

line() { printf '%s\n' "$@"; }
ok()      { line "    Start $1: $2" "$1/9 Test #$1: $2 ......   Passed    1.00 sec"; }
crashed() { line "    Start $1: $2" "$1/9 Test #$1: $2 ......***Failed    1.00 sec" \
                 "[  PASSED  ] 1 test." "Tracer caught signal 11: addr=0x1318" \
                 "==1==LeakSanitizer has encountered a fatal error."; }
failed()  { line "    Start $1: $2" "$1/9 Test #$1: $2 ......***Failed    1.00 sec" \
                 "[  FAILED  ] $2" "==1==LeakSanitizer has encountered a fatal error."; }
# A suite's cases share a process: some passed, one failed, then the checker crashed.
partly()  { line "    Start $1: $2" "$1/9 Test #$1: $2 ......***Failed    1.00 sec" \
                 "[  PASSED  ] 2 tests." "[  FAILED  ] 1 test, listed below:" "[  FAILED  ] A.b" \
                 "==1==LeakSanitizer has encountered a fatal error."; }
leaked()  { line "    Start $1: $2" "$1/9 Test #$1: $2 ......***Failed    1.00 sec" \
                 "[  PASSED  ] 1 test." "==1==ERROR: LeakSanitizer: detected memory leaks"; }
# Leaks whose frames past the allocator's lie in unloaded libraries, or also in named code.
unloaded() { leaked "$1" "$2"; line "" "Direct leak of 1608 byte(s) in 1 object(s) allocated from:" \
                 "    #0 0x7f01532b83b7 in __interceptor_calloc asan_malloc_linux.cpp:77" \
                 "    #1 0x7f0142129a7e  (<unknown module>)" "    #2 0x7f0142129b10  (<unknown module>)"; }
named()   { unloaded "$1" "$2"; line "    #3 0x55d0c0a1b2c3 in tlv::Engine::run() Engine.cpp:40"; }

# name | log | expected exit (0: rerun)
check() {
  local status=0
  bash "$script" "$work/$1" || status=$?
  if [ "$status" -ne "$2" ]; then echo "case $1: exit $status, expected $2" >&2; exit 1; fi
}
{ ok 1 A.a; crashed 2 A.b; ok 3 A.c; }            > "$work/one-crash";   check one-crash 0
{ crashed 1 A.a; crashed 2 A.b; }                 > "$work/two-crashes"; check two-crashes 0
{ crashed 1 A.a; failed 2 A.b; }                  > "$work/and-a-fail";  check and-a-fail 1
{ ok 1 B.a; partly 2 'A.*'; }                     > "$work/a-suite-fail"; check a-suite-fail 1
{ ok 1 A.a; leaked 2 A.b; }                       > "$work/a-leak";      check a-leak 1
{ ok 1 A.a; unloaded 2 A.b; }                     > "$work/unloaded";    check unloaded 0
{ unloaded 1 A.a; crashed 2 A.b; }                > "$work/and-a-crash"; check and-a-crash 0
{ ok 1 A.a; named 2 A.b; }                        > "$work/named";       check named 1
{ unloaded 1 A.a; leaked 2 A.b; }                 > "$work/and-unnamed"; check and-unnamed 1
{ ok 1 A.a; ok 2 A.b; }                           > "$work/none";        check none 1
{ line "    Start 1: A.a" "1/9 Test #1: A.a ......***Timeout 300.00 sec"; } > "$work/timeout"; check timeout 1
echo "all cases hold"
