#!/usr/bin/env bash
# check-deps.sh [--graph | --loops] [ROOT]: fails when a source file includes a unit at its own
# level or above, or defines a member of a class a lower unit declares; the game includes only
# tlv.hpp, whose headers reach neither platform/ nor an internal header.
#   --graph  prints the include edges between units ("from -> to  count"), relative includes resolved
#   --loops  prints each group of units that reach one another through includes; fails if there is one
set -euo pipefail
mode=check
case ${1:-} in --graph | --loops) mode=${1#--}; shift ;; esac
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The units, one level a line, bottom first. A unit is a top-level folder; each folder under
# platform/ is one, and platform/'s own files are the unit "platform". A file may include its own
# unit and the units of the lines below its own, nothing of its line or above.
read -r -d '' order <<'ORDER' || true
platform/os platform/text
core
services
platform
platform/net platform/qrencode platform/vision platform/splash platform/audio platform/fonts
io
platform/imaging platform/media
image
platform/window
platform/ui platform/devices platform/gpu
net
graphics
text audio devices scene
asset
render3d
input
gui
media
app
game
ORDER

# Includes that go up, each one justified ("file-or-unit included-header  reason").
read -r -d '' upward <<'TABLE' || true
TABLE

# Members of a lower unit's class defined higher up ("file unit-of-the-class  reason").
read -r -d '' members <<'TABLE' || true
graphics/DrawFrontEnds.cpp core  a value type's drawing lives where the renderer lives
input/MouseTests.cpp core  a value type's mouse test lives where the mouse state lives
TABLE

units=$(printf '%s\n' "$order" | tr ' ' '\n' | grep -v '^$')
dirs=()
for unit in $units; do
  [ "$unit" = platform ] && continue
  [ -d "$root/$unit" ] && dirs+=("$root/$unit")
done
[ -d "$root/platform" ] && dirs+=("$root/platform")
sources=$(find "${dirs[@]}" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' \) | sort -u)

# Every quoted include as "file|line|resolved path|text": a path that names a file next to the
# including one (or starts with ./ or ../) is resolved against the including file's folder.
includes=$(
  printf '%s\n' "$sources" | xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
    awk -v root="$root/" -v files="$sources" '
      function normal(path,   n, parts, out, i, k) {
        n = split(path, parts, "/"); k = 0
        for (i = 1; i <= n; ++i) {
          if (parts[i] == "." || parts[i] == "") continue
          if (parts[i] == "..") { if (k > 0) --k; else out[++k] = ".."; continue }
          out[++k] = parts[i]
        }
        path = ""
        for (i = 1; i <= k; ++i) path = path (i > 1 ? "/" : "") out[i]
        return path
      }
      BEGIN {
        n = split(files, list, "\n")
        for (i = 1; i <= n; ++i) exists[substr(list[i], length(root) + 1)] = 1
        exists["tlv.hpp"] = 1
      }
      {
        file = substr($0, length(root) + 1)
        colon = index(file, ":"); rel = substr(file, 1, colon - 1)
        rest = substr(file, colon + 1); line = substr(rest, 1, index(rest, ":") - 1)
        inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
        dir = rel; sub(/\/[^\/]*$/, "", dir)
        local = normal(dir "/" inc)
        if (inc ~ /^\.\.?\// || ((local in exists) && !(inc in exists)))
          path = local
        else
          path = inc
        print rel "|" line "|" path "|" inc
      }'
)

# The unit of a path, as the order names it; empty outside the engine's units.
unit_awk='
  function unitof(path,   p, n) {
    n = split(path, p, "/")
    if (p[1] == "platform") return n > 2 ? "platform/" p[2] : (n == 2 ? "platform" : "")
    return n > 1 && (p[1] in level) ? p[1] : ""
  }
  function levels(order,   lines, n, i, m, u, j) {
    n = split(order, lines, "\n")
    for (i = 1; i <= n; ++i) {
      m = split(lines[i], u, " ")
      for (j = 1; j <= m; ++j) { level[u[j]] = i; names[++count] = u[j] }
    }
  }'

if [ "$mode" != check ]; then
  printf '%s\n' "$includes" | awk -F'|' -v order="$order" -v mode="$mode" "$unit_awk"'
    BEGIN { levels(order) }
    {
      from = unitof($1); to = unitof($3)
      if (from == "" || to == "" || from == to) next
      edge[from SUBSEP to]++
    }
    END {
      if (mode == "graph") {
        for (e in edge) { split(e, p, SUBSEP); print p[1] " -> " p[2] "  " edge[e] | "sort" }
        exit 0
      }
      for (e in edge) { split(e, p, SUBSEP); reach[p[1], p[2]] = 1 }
      for (k = 1; k <= count; ++k) for (i = 1; i <= count; ++i) {
        if (!((names[i], names[k]) in reach)) continue
        for (j = 1; j <= count; ++j) if ((names[k], names[j]) in reach) reach[names[i], names[j]] = 1
      }
      for (i = 1; i <= count; ++i) {
        if (names[i] in grouped) continue
        group = names[i]
        for (j = i + 1; j <= count; ++j)
          if (((names[i], names[j]) in reach) && ((names[j], names[i]) in reach)) { group = group " " names[j]; grouped[names[j]] = 1 }
        if (group != names[i]) { print "loop: " group; loops = 1 }
      }
      if (loops) exit 1
      print "check-deps: no two units reach each other"
    }'
  exit
fi

status=0
printf '%s\n' "$includes" | awk -F'|' -v order="$order" -v upward="$upward" "$unit_awk"'
  BEGIN {
    levels(order)
    n = split(upward, lines, "\n")
    for (i = 1; i <= n; ++i) if (split(lines[i], p, " ") >= 2) { ufrom[++u] = p[1]; uto[u] = p[2] }
  }
  function allowed(rel, path,   k) {
    for (k = 1; k <= u; ++k) {
      if (!(ufrom[k] == rel || index(rel, ufrom[k] "/") == 1)) continue
      if (uto[k] == path || (uto[k] ~ /\/$/ && index(path, uto[k]) == 1)) return 1
    }
    return 0
  }
  {
    rel = $1; from = unitof(rel); to = unitof($3)
    if (from == "game") {
      if ($3 != "tlv.hpp" && to != "game") { printf "%s:%s: game/ includes only tlv.hpp and its own headers, not %s\n", rel, $2, $4; bad = 1 }
      next
    }
    if (to == "" || to == from || level[to] < level[from] || allowed(rel, $3)) next
    printf "%s:%s: %s may not include %s (%s)\n", rel, $2, from, $4, level[to] == level[from] ? "same level" : "above"
    bad = 1
  }
  END {
    if (bad) exit 1
    print "check-deps: every include points down the order"
  }' || status=1

# A class a unit's header defines, and the members a unit's source files define outside a class:
# a member of a lower unit's class defined higher up is refused.
printf '%s\n' "$sources" | grep -E '\.(hpp|h)$' | xargs grep -HnE '^[[:space:]]*(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*(final[[:space:]]*)?([:{]|$)' /dev/null |
  sed -E "s|^$root/||; s/^([^:]*):[0-9]+:[[:space:]]*(class|struct)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*).*/\1 \3/" >"${TMPDIR:-/tmp}/check-deps-classes.$$" || true
printf '%s\n' "$sources" | grep -E '\.(cpp|c)$' | xargs grep -HnE '^[A-Za-z_].*\b[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' /dev/null |
  grep -vE ';[[:space:]]*$' | sed "s|^$root/||" |
  awk -v order="$order" -v members="$members" -v classes="${TMPDIR:-/tmp}/check-deps-classes.$$" "$unit_awk"'
    BEGIN {
      levels(order)
      while ((getline line < classes) > 0) {
        split(line, p, " "); u = unitof(p[1])
        if (u == "") continue
        if (!(p[2] in lowest) || level[u] < level[lowest[p[2]]]) lowest[p[2]] = u
        highest[p[2]] = (p[2] in highest && level[highest[p[2]]] > level[u]) ? highest[p[2]] : u
      }
      n = split(members, lines, "\n")
      for (i = 1; i <= n; ++i) if (split(lines[i], q, " ") >= 2) excused[q[1], q[2]] = 1
    }
    {
      colon = index($0, ":"); rel = substr($0, 1, colon - 1)
      rest = substr($0, colon + 1); line = substr(rest, 1, index(rest, ":") - 1); text = substr(rest, index(rest, ":") + 1)
      from = unitof(rel)
      # The class is the name before the last "Name::member(" ahead of the parameter list.
      head = text; sub(/\(.*/, "", head)
      if (!match(head, /[A-Za-z_][A-Za-z0-9_]*::~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*$/)) next
      qualified = substr(head, RSTART, RLENGTH); cls = qualified; sub(/::.*/, "", cls)
      if (!(cls in lowest)) next
      owner = lowest[cls]
      # A name some unit at or above this one defines too is taken as that unit'"'"'s class.
      if (level[highest[cls]] >= level[from] || level[owner] >= level[from] || ((rel, owner) in excused)) next
      sub(/[[:space:]]*$/, "", qualified)
      printf "%s:%s: %s defines %s, a member of a class of %s\n", rel, line, from, qualified, owner
      bad = 1
    }
    END { exit bad }' || status=1
rm -f "${TMPDIR:-/tmp}/check-deps-classes.$$"

# The engine's own headers that are not its public face: what its components share. Component
# headers (C*.hpp) and headers that include platform/ are internal without a line here.
read -r -d '' internal <<'TABLE' || true
app/EngineEntry.hpp
app/EngineFactories.hpp
app/WindowProcedure.hpp
audio/AudioFile.hpp
audio/MP3Functions.hpp
audio/MidiFile.hpp
audio/OggVorbisCodec.hpp
audio/OpusCodec.hpp
audio/ReaderCallbacks.hpp
audio/WAVECodec.hpp
audio/WaveStretcherImpl.hpp
graphics/CommandRecord.hpp
graphics/D3D11RenderTarget.hpp
graphics/DrawFrontEnds.hpp
graphics/FrameRecorder.hpp
graphics/GraphicsPasses.hpp
graphics/RenderServices.hpp
graphics/Renderer2DCommand.hpp
graphics/Renderer2DCommandList.hpp
graphics/ShaderCompiler.hpp
graphics/Tessellation.hpp
graphics/TextureDDS.hpp
image/ImageImpl.hpp
input/CursorRay.hpp
io/EngineCache.hpp
io/ReadAll.hpp
io/SaveWhole.hpp
media/QRDecoder.hpp
media/QRFinder.hpp
media/QRGrid.hpp
media/SwapChainRecorders.hpp
media/VideoPresentation.hpp
render3d/DeferredCommandList.hpp
render3d/DeferredReplay.hpp
render3d/DrawAreas.hpp
render3d/EngineFramePasses.hpp
render3d/ForwardCommandList.hpp
render3d/MeshInputLayout.hpp
render3d/MeshStateRecorder.hpp
render3d/MeshStateReplay.hpp
render3d/ObjFile.hpp
render3d/RecordedStates.hpp
render3d/Render3DCommand.hpp
render3d/Render3DServices.hpp
services/HandleManager.hpp
services/ITalvoConfig.hpp
services/ITalvoLogger.hpp
services/ITalvoMessageBox.hpp
services/ITalvoProfiler.hpp
services/ITalvoWindow.hpp
text/GlyphCache.hpp
TABLE

# The public face: every header tlv.hpp reaches, include by include (one awk reads them all),
# none of them internal; and every other header of the engine's folders is reached.
if [ -f "$root/tlv.hpp" ]; then
  reached=$(awk -v root="$root/" -v internal="$internal" '
    BEGIN {
      n = split(internal, lines, "\n")
      for (i = 1; i <= n; ++i) if (lines[i] != "") private[lines[i]] = 1
      queue[n = 1] = "tlv.hpp"
      for (i = 1; i <= n; ++i) {
        h = queue[i]
        if (h in seen) continue
        seen[h] = 1
        print h
        path = root h
        while ((getline line < path) > 0) {
          if (line !~ /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/) continue
          inc = line
          sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/, "", inc)
          sub(/".*/, "", inc)
          if (inc ~ /^platform\// || inc ~ /^C[A-Z].*\.hpp$/ || inc ~ /\/C[A-Z].*\.hpp$/ || (inc in private)) {
            print h ": a public header may not include " inc > "/dev/stderr"
            bad = 1
          } else {
            queue[++n] = inc
          }
        }
        close(path)
      }
      exit bad
    }') || status=1
  # Every other header of the engine's folders (not a component's, not one that includes platform/,
  # not listed as internal) must be reached; one awk reads them all.
  headers=()
  for folder in $units; do
    case $folder in platform | platform/* | game) continue ;; esac
    for path in "$root/$folder"/*.hpp; do
      [ -f "$path" ] && headers+=("${path#"$root/"}")
    done
  done
  if [ ${#headers[@]} -gt 0 ]; then
    printf '%s\n' "${headers[@]}" | awk -v root="$root/" -v internal="$internal" -v reached="$reached" '
      BEGIN {
        n = split(internal, lines, "\n")
        for (i = 1; i <= n; ++i) if (lines[i] != "") private[lines[i]] = 1
        n = split(reached, lines, "\n")
        for (i = 1; i <= n; ++i) if (lines[i] != "") seen[lines[i]] = 1
      }
      {
        header = $0; name = header; sub(/.*\//, "", name)
        if (name ~ /^C[A-Z]/ || (header in private) || (header in seen)) next
        path = root header; platform = 0
        while ((getline line < path) > 0)
          if (line ~ /^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform\//) { platform = 1; break }
        close(path)
        if (platform) next
        print header ": a public header that tlv.hpp does not reach (include it there, or list it as internal)"
        bad = 1
      }
      END { exit bad }' || status=1
  fi
fi
exit $status
