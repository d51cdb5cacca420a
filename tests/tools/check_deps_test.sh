#!/usr/bin/env bash
# The dependency check on copies of the tree: it passes on the tree as it is, and fails, naming
# the file, on each planted upward include; a declared edge stays allowed. An include planted in a
# header that exists is appended to it: the public headers tlv.hpp reaches take no platform,
# component or listed internal header, even where the folder table allows the edge; a new header
# that is neither reached from tlv.hpp nor internal (a component's, one that includes platform/) fails.
set -euo pipefail
root=$1
check="$root/tools/check-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash "$check" "$root" >/dev/null || { echo "the tree itself fails the check"; exit 1; }

# folder of the planted file | its include | 0: must pass, 1: must fail
cases='core/Planted.cpp|graphics/Texture.hpp|1
platform/gpu/Planted.cpp|graphics/D3D11Device.hpp|1
io/Planted.hpp|gui/Planted.hpp|1
game/Planted.cpp|core/String.hpp|1
platform/gpu/Planted.cpp|services/Logger.hpp|0
graphics/Planted.cpp|image/Image.hpp|0
core/String.hpp|platform/os/Files.hpp|1
services/Window.hpp|app/CWindow.hpp|1
app/CWindow.hpp|platform/window/Backend.hpp|0
tlv.hpp|graphics/Tessellation.hpp|1
gui/Planted.hpp|core/String.hpp|1
gui/CPlanted.hpp|core/String.hpp|0
graphics/Planted.hpp|platform/gpu/Device.hpp|0'
copy="$work/tree"
mkdir -p "$copy"
for d in app core services io graphics image text gui input asset audio scene render3d media devices net resources game platform; do
  [ -d "$root/$d" ] && cp -r "$root/$d" "$copy/"
done
cp "$root/tlv.hpp" "$copy/"
# Each case plants its include in the one copy and takes it out again afterwards.
while IFS='|' read -r file include expectFail; do
  mkdir -p "$(dirname "$copy/$file")"
  if [ -f "$copy/$file" ]; then cp "$copy/$file" "$work/kept"; else rm -f "$work/kept"; fi
  printf '#include "%s"\n' "$include" >>"$copy/$file"
  if out=$(bash "$check" "$copy" 2>&1); then failed=0; else failed=1; fi
  if [ "$failed" != "$expectFail" ]; then
    echo "FAIL: $file including $include: exit $failed, wanted $expectFail"
    echo "$out"
    exit 1
  fi
  if [ "$expectFail" = 1 ] && ! grep -qE "^$file:(.*$include|.*tlv.hpp does not reach)" <<<"$out"; then
    echo "FAIL: the report does not name $file: $out"
    exit 1
  fi
  if [ -f "$work/kept" ]; then mv "$work/kept" "$copy/$file"; else rm "$copy/$file"; fi
done <<<"$cases"
echo "check-deps: planted includes caught"
