#!/usr/bin/env bash
# with_own_x_server.sh COMMAND [ARGS...]: runs the command on an X server of its own (Xvfb,
# 1280 x 1024), so that its windows neither cover nor take the focus from other tests' windows.
# The server picks a free display number itself, so several of these start side by side.
# The command's exit status; 77 (skipped) without Xvfb.
set -u
command -v Xvfb >/dev/null || { echo "with_own_x_server: no Xvfb"; exit 77; }
numbers=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numbers" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$numbers"' EXIT
# The server writes its number and a newline once it takes clients.
for _ in $(seq 1 200); do
  [ "$(wc -l <"$numbers")" -ge 1 ] && break
  kill -0 "$server" 2>/dev/null || { echo "with_own_x_server: Xvfb ended at start"; exit 1; }
  sleep 0.05
done
number=$(head -n 1 "$numbers")
[ -n "$number" ] || { echo "with_own_x_server: Xvfb named no display"; exit 1; }
DISPLAY=:$number "$@"
