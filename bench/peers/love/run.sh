#!/usr/bin/env bash
# Runs the LÖVE peer for each sprite count under the current X display and prints
# "love N wall_ms cpu_ms" lines; repeat with REPEAT=k. Nothing runs where `love` is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v love >/dev/null || { echo "love: not installed"; exit 0; }
for _ in $(seq "${REPEAT:-1}"); do
  for n in ${COUNTS:-100 1000 10000 50000}; do
    SDL_AUDIODRIVER=dummy love "$here" "$n" "${SECONDS_PER_COUNT:-2}" 2>/dev/null | grep '^love'
  done
done
