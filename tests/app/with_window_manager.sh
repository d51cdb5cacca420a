#!/usr/bin/env bash
# with_window_manager.sh TEST-BINARY [ARGS...]: runs the binary on an X server of its own with a
# window manager on it (status 77 when there is none to start).
set -u
command -v openbox >/dev/null && command -v xvfb-run >/dev/null || { echo "no openbox or xvfb-run"; exit 77; }
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$@"
  status=$?
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  exit $status' with_window_manager "$@"
