#!/usr/bin/env bash
# The dependency check on copies of the tree: it passes on the tree as it is, and fails, naming
# the file, on each planted include of a unit at its level or above (plain or relative) and on a
# member of a lower unit's class defined higher up, except where the order's tables allow it. A line
# planted in a header that exists is appended to it: the public headers tlv.hpp reaches take no
# platform, component or listed internal header; a new header that is neither reached from tlv.hpp
# nor internal (a component's, one that includes platform/) fails. --loops names units that reach
# one another.
set -euo pipefail
root=$1
check="$root/tools/check-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$check" "$root" >/dev/null || { echo "the tree itself fails the check"; exit 1; }

# file the line is appended to | the line | 0: must pass, 1: must fail
cases='core/Planted.cpp|#include "graphics/Texture.hpp"|1
core/Planted.cpp|#include "../graphics/Texture.hpp"|1
platform/gpu/Planted.cpp|#include "graphics/D3D11Device.hpp"|1
platform/gpu/gl/Planted.cpp|#include "../../../graphics/D3D11Device.hpp"|1
text/Planted.cpp|#include "audio/Sound.hpp"|1
text/Planted.cpp|#include "../audio/Sound.hpp"|1
io/Planted.hpp|#include "gui/Planted.hpp"|1
game/Planted.cpp|#include "core/String.hpp"|1
game/Planted.cpp|#include "tlv.hpp"|0
platform/gpu/Planted.cpp|#include "services/Logger.hpp"|0
graphics/Planted.cpp|#include "image/Image.hpp"|0
graphics/Planted.cpp|#include "Texture.hpp"|0
graphics/Planted.cpp|#include "../image/Image.hpp"|0
graphics/Planted.cpp|int32 Image::planted() const { return 0; }|1
graphics/Planted.cpp|bool Rect::planted() const { return true; }|1
graphics/DrawFrontEnds.cpp|bool Rect::planted() const { return true; }|0
image/Planted.cpp|int32 Image::planted() const { return 0; }|0
core/String.hpp|#include "platform/os/Files.hpp"|1
services/Window.hpp|#include "app/CWindow.hpp"|1
app/CWindow.hpp|#include "platform/window/Backend.hpp"|0
tlv.hpp|#include "graphics/Tessellation.hpp"|1
gui/Planted.hpp|#include "core/String.hpp"|1
gui/CPlanted.hpp|#include "core/String.hpp"|0
graphics/Planted.hpp|#include "platform/gpu/Device.hpp"|0'
copy="$work/tree"
mkdir -p "$copy"
for d in app core services io graphics image text gui input asset audio scene render3d media devices net resources game platform; do
  [ -d "$root/$d" ] && cp -r "$root/$d" "$copy/"
done
cp "$root/tlv.hpp" "$copy/"
# Each case plants its include in the one copy and takes it out again afterwards.
while IFS='|' read -r file line expectFail; do
  mkdir -p "$(dirname "$copy/$file")"
  if [ -f "$copy/$file" ]; then cp "$copy/$file" "$work/kept"; else rm -f "$work/kept"; fi
  printf '%s\n' "$line" >>"$copy/$file"
  if out=$(bash "$check" "$copy" 2>&1); then failed=0; else failed=1; fi
  if [ "$failed" != "$expectFail" ]; then
    echo "FAIL: $file with $line: exit $failed, wanted $expectFail"
    echo "$out"
    exit 1
  fi
  if [ "$expectFail" = 1 ] && ! grep -qF "$file:" <<<"$out"; then
    echo "FAIL: the report does not name $file: $out"
    exit 1
  fi
  if [ -f "$work/kept" ]; then mv "$work/kept" "$copy/$file"; else rm "$copy/$file"; fi
done <<<"$cases"

# The loop report on a tree of two units that include each other, then of one that does not.
tiny="$work/tiny"
mkdir -p "$tiny/core" "$tiny/io"
printf '#include "io/B.hpp"\n' >"$tiny/core/A.hpp"
printf '#include "../core/A.hpp"\n' >"$tiny/io/B.hpp"
if out=$(bash "$check" --loops "$tiny"); then echo "FAIL: a loop passes: $out"; exit 1; fi
grep -qx 'loop: core io' <<<"$out" || { echo "FAIL: the loop is not named: $out"; exit 1; }
: >"$tiny/core/A.hpp"
out=$(bash "$check" --loops "$tiny") || { echo "FAIL: a tree without a loop fails: $out"; exit 1; }
bash "$check" --graph "$tiny" | grep -qx 'io -> core  1' || { echo "FAIL: the graph misses io -> core"; exit 1; }
echo "check-deps: planted includes, members and loops caught"
