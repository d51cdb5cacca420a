# Sourced by the game's scripts: start_numori EXE DIR starts the game in DIR (on SDL's dummy sound
# driver: there may be no sound device), its output in DIR/out.txt and its process id in `pid`,
# and waits up to 30 s for its main thread to start (or for it to end first).
start_numori() {
  SDL_AUDIODRIVER=dummy "$1" >"$2/out.txt" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q 'メインスレッドを開始しました。' "$2/out.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
}
