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
platform: core
io: core platform app
image: core io platform app
text: core io image graphics platform app
graphics: core io image platform app render3d
render3d: core io image graphics asset platform app
gui: core io image graphics text input app
input: core graphics render3d platform app
asset: core io image graphics text audio app
audio: core io platform app
scene: core io graphics app
media: core io image graphics text gui audio platform app
devices: core image graphics platform app
net: core io platform app
resources: core
app: core io image text graphics render3d gui input asset audio scene media devices net platform resources
game:
TABLE

# Declared single edges that go up ("file-or-folder included-header").
# The logger's facade is the one allowed upward edge: any folder may log.
read -r -d '' declared <<'TABLE' || true
* app/Logger.hpp
core/TalvoHandle.hpp app/TalvoEngine.hpp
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

# The public face: every header tlv.hpp reaches, include by include (one awk reads them all).
if [ -f "$root/tlv.hpp" ]; then
  awk -v root="$root/" '
    BEGIN {
      queue[n = 1] = "tlv.hpp"
      for (i = 1; i <= n; ++i) {
        h = queue[i]
        if (h in seen) continue
        seen[h] = 1
        path = root h
        while ((getline line < path) > 0) {
          if (line !~ /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/) continue
          inc = line
          sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*"/, "", inc)
          sub(/".*/, "", inc)
          if (inc ~ /^platform\// || inc ~ /^C[A-Z].*\.hpp$/ || inc ~ /\/C[A-Z].*\.hpp$/) {
            print h ": a public header may not include " inc
            bad = 1
          } else {
            queue[++n] = inc
          }
        }
        close(path)
      }
      exit bad
    }' || status=1
fi
exit $status
