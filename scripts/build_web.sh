#!/usr/bin/env bash
# Builds the inspector page into DIR: index.html and the three files it
# loads. Open DIR/index.html in a browser, or serve DIR from any static
# file server.
#   scripts/build_web.sh DIR
# The engine is built with emscripten in build-web/ (its own build folder;
# SFX_WEB_BUILD names another); the page's npm packages come from
# web/package-lock.json.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
out=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$(dirname "$0")/.."
root=$(pwd)

command -v emcc >/dev/null || { echo "emcc not found: run scripts/setup.sh" >&2; exit 1; }
# emscripten's JavaScript optimizer needs acorn, which Debian installs here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

build=${SFX_WEB_BUILD:-$root/build-web}
emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_TESTS=OFF -DSFX_WERROR=ON >/dev/null 2>&1 ||
  emcmake cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_TESTS=OFF -DSFX_WERROR=ON
cmake --build "$build" --parallel "$(nproc)" --target sfxpage

if [ ! -d web/node_modules/fflate ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund)
fi
node web/tools/bundle.mjs "$build" "$out"
