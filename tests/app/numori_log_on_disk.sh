#!/usr/bin/env bash
# numori_log_on_disk.sh EXE DATA: starts the game in a fresh folder with a copy of DATA and reads
# its log while it runs: the start-up lines echoed at once must be in numori_log.html within a
# few seconds though the game logs nothing more meanwhile, and they must still be there, after the
# head, once the game is killed with SIGKILL.
set -u
source "$(dirname "$0")/numori_start.sh"
exe=$1
data=$2
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir"
cp -r "$data" "$dir/Data"
started='メインスレッドを開始しました。'
start_numori "$exe" "$dir"
grep -q "$started" "$dir/out.txt" || { cat "$dir/out.txt"; echo "the game did not start"; exit 1; }
echo "started; the log holds $(stat -c %s numori_log.html) bytes"
# A second after the last flush, whether or not more lines come; a loaded machine gets five.
on_disk=
for _ in $(seq 1 50); do
  if grep -q "$started" numori_log.html; then on_disk=yes; break; fi
  sleep 0.1
done
echo "while running: $(stat -c %s numori_log.html) bytes"
[ -n "$on_disk" ] || { echo "the start-up lines did not reach the log while the game ran"; exit 1; }
kill -0 "$pid" 2>/dev/null || { cat "$dir/out.txt"; echo "the game ended by itself"; exit 1; }
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
echo "after SIGKILL: $(stat -c %s numori_log.html) bytes"
head -c 18 numori_log.html | grep -q '<!DOCTYPE html>' || { echo "the log does not begin with its head"; exit 1; }
grep -q "$started" numori_log.html || { echo "the killed game's log lost its start-up lines"; exit 1; }
echo "the log was on disk while the game ran and after it was killed"
