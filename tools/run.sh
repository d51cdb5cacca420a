#!/usr/bin/env bash
# Installs the packages, builds and starts the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-packages.sh"
# The game's own tree: the test trees keep their tests (tools/test.sh).
bash "$root/tools/build.sh" "$root/build-game" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLV_BUILD_TESTS=OFF -DTLV_BUILD_BENCH=OFF
# The game reads Data/ and Engine/config.ini from the working directory and writes its log there.
cd "$root/build-game"
exec "$root/build-game/numori" "$@"
