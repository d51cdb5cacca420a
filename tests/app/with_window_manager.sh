#!/usr/bin/env bash
# with_window_manager.sh TEST-BINARY [ARGS...]: runs the binary on an X server of its own with a
# window manager on it (status 77 when there is none to start).
set -u
command -v openbox >/dev/null || { echo "no openbox"; exit 77; }
exec bash "$(dirname "$0")/../with_own_x_server.sh" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$@"
  status=$?
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  exit $status' with_window_manager "$@"
