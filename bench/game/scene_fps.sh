#!/usr/bin/env bash
# scene_fps.sh [--cores LIST] [--seconds N] [--shots DIR] [--no-build] [SCENE...]
#
# The frames a second the game presents in each scene (title, run, shop, result; all four by
# default), as a player runs it: the game's tree build-game/ built as tools/run.sh builds it, the
# game started in it on the cores LIST (default 0,1) under an X server of its own, driven there
# with the mouse through xdotool. Once the scene shows, the preloaded swap counter
# (bench/peers/SwapCounter.c) counts the buffer swaps and the CPU time of every thread over N
# seconds (default 20). One line per scene: "scene frames seconds fps cpu_ms_per_frame". A scene
# that is not reached, or left before the count ends, fails the script. --shots DIR keeps a
# picture of the window at the end of each count (DIR/<scene>.png); --no-build uses the tree as
# it is.
#
# The scenes are told apart by pixels of the window, once their fade is over: the title shows
# Data/Background.png at the top left, the run the alcohol gauge's frame over it as
# Data/AlcholGaugeFrame.png has it; the shop and the result show the engine's background there,
# the shop the back of a card below it (Data/CardBack.png). To reach the result sooner than the run's own
# end, the player spends alcohol in the shop: holding the button while passing over the cards
# flips them at 200 each, and the run ends shortly after the shop closes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
game=$root/build-game
background="11 22 33" # the engine's colour where nothing is drawn

# The pixel (x, y) of the window as "r g b".
pixel() {
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 1x1 -i "$DISPLAY+$((wx + $1)),$((wy + $2))" -frames:v 1 \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs
}

# The pixel (x, y) of a PNG file as "r g b", or nothing where it is not opaque.
filePixel() {
  local rgba
  rgba=$(ffmpeg -loglevel error -i "$1" -vf "crop=1:1:$2:$3" -f rawvideo -pix_fmt rgba - | od -An -tu1 | xargs)
  [ "${rgba##* }" = 255 ] && echo "${rgba% *}"
}

# Whether the window shows the scene, past its fade.
showing() {
  case $1 in
  title) [ "$(pixel 60 10)" = "$sky" ] ;;
  run) [ "$(pixel 60 10)" = "$gaugeFrame" ] ;;
  shop) [ "$(pixel 30 30)" = "$background" ] && [ "$(pixel 100 130)" = "$cardBack" ] ;;
  result) [ "$(pixel 30 30)" = "$background" ] && [ "$(pixel 100 130)" = "$background" ] ;;
  esac
}

# Waits up to $2 seconds for the scene $1.
await() {
  local until=$((SECONDS + $2))
  until showing "$1"; do
    [ $SECONDS -lt $until ] || return 1
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.5
  done
}

# A click the game sees: the button held for a few frames.
click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

# One pass over the shop's ten cards with the button held; the release deals anew once all
# ten are up.
flipCards() {
  xdotool mousemove --window "$win" 100 130 mousedown 1
  for row in 130 350; do
    for column in 100 250 400 550 700; do
      xdotool mousemove --window "$win" $column $row
      sleep 0.12
    done
  done
  xdotool mouseup 1
  sleep 0.2
}

# Inside the X server: start the game, bring it to the scene, count, print the line.
drive() {
  local scene=$1 tmp=$2 seconds=$3 cores=$4 shots=$5
  # What the scenes show at the probed pixels: the title's background at the top left, the run's
  # gauge frame over it, the shop's first card (at 50, 30).
  sky=$(filePixel "$game/Data/Background.png" 60 10)
  gaugeFrame=$(filePixel "$game/Data/AlcholGaugeFrame.png" 60 10)
  cardBack=$(filePixel "$game/Data/CardBack.png" 50 100)
  if [ -z "$sky" ] || [ -z "$gaugeFrame" ] || [ -z "$cardBack" ] || [ "$sky" = "$gaugeFrame" ]; then
    echo "$scene: the game's pictures no longer tell the scenes apart at the probed pixels" >&2
    return 1
  fi
  cd "$game"
  LD_PRELOAD=$tmp/swapcount.so SWAPCOUNT_START=signal SWAPCOUNT_SECONDS=$seconds SWAPCOUNT_OUT=$tmp/$scene.count \
    taskset -c "$cores" ./numori >"$tmp/$scene.log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  # The game's window, 800 x 600 (the splash window before it is smaller).
  win=
  for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
      if [ "${WIDTH:-0}" = 800 ] && [ "${HEIGHT:-0}" = 600 ]; then
        win=$w wx=$X wy=$Y
        break 2
      fi
    done
    sleep 0.2
  done
  [ -n "$win" ] || { echo "$scene: no game window (the game's output is in $tmp/$scene.log)" >&2; return 1; }
  await title 20 || { echo "$scene: the title does not show" >&2; return 1; }
  if [ "$scene" != title ]; then
    click 400 300
    await run 30 || { echo "$scene: the run does not begin" >&2; return 1; }
  fi
  if [ "$scene" = shop ] || [ "$scene" = result ]; then
    click 680 540
    await shop 10 || { echo "$scene: the shop does not open" >&2; return 1; }
  fi
  if [ "$scene" = result ]; then
    # Flips stop below 1000 alcohol; four passes spend it from 8000.
    for _ in 1 2 3 4; do flipCards; done
    click 620 520
    await result 150 || { echo "$scene: the run does not end" >&2; return 1; }
  fi
  kill -USR1 "$pid"
  local until=$((SECONDS + seconds + 15))
  until [ -s "$tmp/$scene.count" ]; do
    [ $SECONDS -lt $until ] && kill -0 "$pid" 2>/dev/null || { echo "$scene: no count" >&2; return 1; }
    sleep 0.5
  done
  if [ -n "$shots" ]; then
    ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 800x600 -i "$DISPLAY+$wx,$wy" -frames:v 1 "$shots/$scene.png"
  fi
  showing "$scene" || { echo "$scene: the scene changed while it was counted" >&2; return 1; }
  echo "$scene $(cat "$tmp/$scene.count")"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  trap - EXIT
}

# The script runs itself under each scene's X server with --drive SCENE TMP SECONDS CORES SHOTS.
if [ "${1:-}" = --drive ]; then
  shift
  drive "$@"
  exit
fi

cores=0,1 seconds=20 shots= build=1 scenes=()
while [ $# -gt 0 ]; do
  case $1 in
  --cores) cores=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  --shots) shots=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
  --no-build) build=; shift ;;
  title | run | shop | result) scenes+=("$1"); shift ;;
  *) echo "usage: $0 [--cores LIST] [--seconds N] [--shots DIR] [--no-build] [title|run|shop|result...]" >&2; exit 2 ;;
  esac
done
[ ${#scenes[@]} -gt 0 ] || scenes=(title run shop result)
for tool in xvfb-run xdotool ffmpeg taskset cc; do
  command -v $tool >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
if [ -n "$build" ]; then
  bash "$root/tools/build.sh" "$game" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLV_BUILD_TESTS=OFF -DTLV_BUILD_BENCH=OFF >/dev/null
fi
[ -x "$game/numori" ] || { echo "$0: no $game/numori (run without --no-build)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cc -O2 -shared -fPIC -o "$tmp/swapcount.so" "$root/bench/peers/SwapCounter.c" -ldl
echo "scene frames seconds fps cpu_ms_per_frame (cores $cores)"
status=0
for scene in "${scenes[@]}"; do
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" --drive "$scene" "$tmp" "$seconds" "$cores" "$shots" ||
    status=1
done
exit $status
