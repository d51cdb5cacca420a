#!/usr/bin/env bash
# numori_window_closed.sh EXE DATA [close|kill]: starts the game with a copy of DATA in a fresh
# folder and, once its window shows, lets another client destroy the window (close: xdotool
# windowclose, as a window manager that kills the window does) or kill the game's X client
# (kill: xdotool windowkill, which closes the game's connection to the server). Checks that the
# game ends by itself with status 0, its end lines in the log and no X error.
set -u
exe=$1
data=$2
how=${3:-close}
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir"
cp -r "$data" "$dir/Data"
SDL_AUDIODRIVER=dummy "$exe" >"$dir/out.txt" 2>&1 &
pid=$!
# Its window shown as the game's Main makes it: titled "ヌモリ", 800 x 600 (the splash shows the
# same title while the engine starts). A window found while the game starts may be a passing
# one, so the same window must be found twice in a row.
window=
last=
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  found=
  for w in $(xdotool search --onlyvisible --pid "$pid" --name '^ヌモリ$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 800x600' && found=$w
  done
  if [ -n "$found" ] && [ "$found" = "$last" ]; then
    window=$found
    break
  fi
  last=$found
  sleep 0.3
done
[ -n "$window" ] || { cat "$dir/out.txt"; echo "no window of the game"; exit 1; }
xdotool "window$how" "$window" || { echo "xdotool window$how failed"; exit 1; }
# It ends by itself.
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "numori still runs 30 s after xdotool window$how"
  exit 1
fi
wait "$pid"
status=$?
pid=
cat "$dir/out.txt"
[ "$status" -eq 0 ] || { echo "numori ended with status $status"; exit 1; }
if grep -Eq 'X Error|XIO|X connection|Xlib' "$dir/out.txt"; then
  echo "an X error was reported"
  exit 1
fi
log=$dir/numori_log.html
expect() {
  for line in "$@"; do
    grep -q "$line" "$log" || { echo "missing from the log: $line"; exit 1; }
  done
}
if [ "$how" = close ]; then
  expect 'System::Update() : ExitEvent System::Exit() called' 'メインスレッドを終了しました。' \
    'ウィンドウの破棄に失敗しました。' 'エンジンを終了しました。'
elif grep -q 'X サーバーとの接続が切れました。' "$log"; then
  # The window thread met the loss between its reads while the GL driver sent nothing: the run
  # ended as runs end.
  expect 'メインスレッドを終了しました。' 'ウィンドウ表示を終了しました。' 'エンジンを終了しました。'
else
  # The loss came in the middle of a request (the driver's, SDL's): the program ended on the spot.
  expect 'X サーバーとの接続が切れたため、アプリケーションを終了します。'
fi
[ "$(tail -c 15 "$log")" = $'</body>\n</html>' ] || { echo "the log does not end with its closing block"; exit 1; }
echo "numori ended after xdotool window$how"
