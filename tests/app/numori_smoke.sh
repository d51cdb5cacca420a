#!/usr/bin/env bash
# numori_smoke.sh EXE [DATA]: starts the game (on SDL's dummy sound driver: there may be no sound
# device) in a fresh folder, with a copy of DATA as its Data/ when given, else without one as a new
# user would; lets it run its frames for a moment, ends it with SIGINT and checks a clean end
# (status 0). With Data/, no Fail or Error line of the log names a Data/ file.
set -u
source "$(dirname "$0")/numori_start.sh"
exe=$1
data=${2:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
[ -n "$data" ] && cp -r "$data" "$dir/Data"
start_numori "$exe" "$dir"
# A second of frames: the title's fade-in.
sleep 1
kill -INT "$pid" 2>/dev/null
wait "$pid"
status=$?
cat "$dir/out.txt"
[ "$status" -eq 0 ] || { echo "numori ended with status $status"; exit 1; }
for line in 'メインスレッドを開始しました。' 'System::Update() : ExitEvent System::Exit() called' \
            'メインスレッドを終了しました。' 'エンジンを終了しました。'; do
  grep -q "$line" "$dir/numori_log.html" || { echo "missing from the log: $line"; exit 1; }
done
if [ -n "$data" ]; then
  if grep -E 'class="(error|fail)"' "$dir/numori_log.html" | grep -q 'Data/'; then
    grep -E 'class="(error|fail)"' "$dir/numori_log.html" | grep 'Data/'
    echo "the log names a Data/ file in a Fail or Error line"
    exit 1
  fi
fi
echo "numori ended cleanly"
