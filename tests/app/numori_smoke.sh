#!/usr/bin/env bash
# Starts the game (on SDL's dummy sound driver: there may be no sound device), asks it to end with SIGINT once Main runs, and checks a clean end (status 0).
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
SDL_AUDIODRIVER=dummy "$exe" >"$dir/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  grep -q 'メインスレッドを開始しました。' "$dir/out.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -INT "$pid" 2>/dev/null
wait "$pid"
status=$?
cat "$dir/out.txt"
[ "$status" -eq 0 ] || { echo "numori ended with status $status"; exit 1; }
for line in 'メインスレッドを開始しました。' 'System::Update() : ExitEvent System::Exit() called' \
            'メインスレッドを終了しました。' 'エンジンを終了しました。'; do
  grep -q "$line" "$dir/numori_log.html" || { echo "missing from the log: $line"; exit 1; }
done
echo "numori ended cleanly"
