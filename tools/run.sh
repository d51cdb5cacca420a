#!/usr/bin/env bash
# Installs the packages, builds and starts the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-packages.sh"
bash "$root/tools/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLV_BUILD_TESTS=OFF -DTLV_BUILD_BENCH=OFF
cd "$root"
exec "$root/build/numori" "$@"
