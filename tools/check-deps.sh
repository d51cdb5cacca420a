#!/usr/bin/env bash
# check-deps.sh [ROOT]: fails when a source file includes a folder its folder may not use.
# Dependencies point down: core/ and platform/ (the bottom, using each other) use nothing above
# them; the game includes only tlv.hpp, whose headers reach neither platform/ nor a component
# header (C*.hpp).
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The allowed folder edges: "folder: folders it may include besides itself".
# app/ holds the engine object and its services; the components reach them through it.
read -r -d '' edges <<'TABLE' || true
core: platform
platform: core services
services: core platform
io: core platform app services
image: core io platform app services
text: core io image graphics platform app services
graphics: core io image platform app services
render3d: core io image graphics asset platform app services
gui: core io image graphics text input app services
input: core graphics render3d platform app services
asset: core io image graphics text audio app services
audio: core io net platform app services
scene: core io graphics app services
media: core io image graphics text gui audio platform app services
devices: core image graphics platform app services
net: core io platform app services
resources: core
app: core io image text graphics render3d gui input asset audio scene media devices net platform resources services
game:
TABLE

# Declared single edges that go up ("file-or-folder included-header").
# The logger's facade is the one allowed upward edge: any folder may log.
read -r -d '' declared <<'TABLE' || true
platform/imaging io/IReader.hpp
platform/imaging io/IWriter.hpp
platform/imaging image/GifEncoder.hpp
platform/media io/IWriter.hpp
platform/ui image/Image.hpp
platform/window image/Image.hpp
audio/AudioFile.cpp media/CMF.hpp
graphics/D3D11SwapChain.hpp media/VideoWriter.hpp
graphics/D3D11SwapChain.hpp media/AnimatedGIFWriter.hpp
TABLE

folders=$(printf '%s\n' "$edges" | sed -n 's/^\([a-z0-9]*\):.*/\1/p')
dirs=()
for folder in $folders; do [ -d "$root/$folder" ] && dirs+=("$root/$folder"); done

# Every include of a source folder's header, as "file:line:text", judged against the tables.
status=0
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z0-9]+/' "${dirs[@]}" \
  --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' |
  awk -v root="$root/" -v edges="$edges" -v declared="$declared" '
    BEGIN {
      n = split(edges, lines, "\n")
      for (i = 1; i <= n; ++i) {
        if (lines[i] !~ /:/) continue
        split(lines[i], kv, ":")
        folder[kv[1]] = 1
        ok[kv[1] SUBSEP kv[1]] = 1
        m = split(kv[2], targets, " ")
        for (j = 1; j <= m; ++j) ok[kv[1] SUBSEP targets[j]] = 1
      }
      nd = split(declared, dl, "\n")
      for (i = 1; i <= nd; ++i) {
        if (split(dl[i], p, " ") != 2) continue
        dfrom[++d] = p[1]; dto[d] = p[2]
      }
    }
    {
      file = substr($0, length(root) + 1)
      split(file, parts, ":")
      rel = parts[1]; line = parts[2]
      match($0, /#[[:space:]]*include[[:space:]]+"[^"]+"/)
      inc = substr($0, RSTART, RLENGTH)
      sub(/^#[[:space:]]*include[[:space:]]+"/, "", inc); sub(/"$/, "", inc)
      split(rel, fp, "/"); from = fp[1]
      split(inc, ip, "/"); to = ip[1]
      if (!(to in folder) || ((from SUBSEP to) in ok)) next
      for (k = 1; k <= d; ++k)
        if (dto[k] == inc && (dfrom[k] == "*" || dfrom[k] == rel || index(rel, dfrom[k] "/") == 1)) next
      printf "%s:%s: %s/ may not include %s\n", rel, line, from, inc
      bad = 1
    }
    END {
      if (bad) exit 1
      print "check-deps: every include follows the table"
    }' || status=1

# The engine's own headers that are not its public face: what its components share. Component
# headers (C*.hpp) and headers that include platform/ are internal without a line here.
read -r -d '' internal <<'TABLE' || true
app/EngineEntry.hpp
app/EngineFactories.hpp
app/WindowProcedure.hpp
services/HandleManager.hpp
services/ITalvoConfig.hpp
services/ITalvoLogger.hpp
services/ITalvoMessageBox.hpp
services/ITalvoProfiler.hpp
services/ITalvoWindow.hpp
io/EngineCache.hpp
io/SaveWhole.hpp
image/ImageImpl.hpp
image/ReadAll.hpp
input/CursorRay.hpp
audio/AudioFile.hpp
audio/MP3Functions.hpp
audio/MidiFile.hpp
audio/OggVorbisCodec.hpp
audio/OpusCodec.hpp
audio/ReaderCallbacks.hpp
audio/WAVECodec.hpp
audio/WaveStretcherImpl.hpp
graphics/D3D11RenderTarget.hpp
graphics/CommandRecord.hpp
graphics/DrawFrontEnds.hpp
graphics/GraphicsPasses.hpp
graphics/RenderServices.hpp
graphics/Renderer2DCommand.hpp
graphics/Renderer2DCommandList.hpp
graphics/ShaderCompiler.hpp
graphics/Tessellation.hpp
graphics/TextureDDS.hpp
render3d/DeferredCommandList.hpp
render3d/DeferredReplay.hpp
render3d/EngineFramePasses.hpp
render3d/ForwardCommandList.hpp
render3d/MeshInputLayout.hpp
render3d/MeshStateRecorder.hpp
render3d/MeshStateReplay.hpp
render3d/ObjFile.hpp
render3d/RecordedStates.hpp
render3d/Render3DCommand.hpp
render3d/Render3DServices.hpp
media/QRDecoder.hpp
media/VideoPresentation.hpp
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
  for folder in $folders; do
    case $folder in platform | resources | game) continue ;; esac
    for path in "$root/$folder"/*.hpp; do
      [ -f "$path" ] || continue
      header=${path#"$root/"}
      case ${header##*/} in C[A-Z]*) continue ;; esac
      grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/' "$path" && continue
      grep -qxF -- "$header" <<<"$internal" && continue
      if ! grep -qxF -- "$header" <<<"$reached"; then
        echo "$header: a public header that tlv.hpp does not reach (include it there, or list it as internal)"
        status=1
      fi
    done
  done
fi
exit $status
