#!/usr/bin/env bash
# Builds the inspector page into build-web/page and runs its browser test
# (web/test/) in Chromium against the native sfxtool.
#   scripts/test_web.sh [--screenshot]
# With --screenshot the page's picture that the test takes replaces
# docs/page.png. SFXTOOL names the native sfxtool to compare with; without
# it, build-test/sfxtool is built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh

tool=${SFXTOOL:-}
if [ -z "$tool" ]; then
  cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON -DSFX_BENCH=ON >/dev/null
  cmake --build build-test --parallel "$(nproc)" --target sfxtool
  tool=$root/build-test/sfxtool
fi

bash scripts/build_web.sh build-web/page
(cd web && SFX_PAGE_DIR="$root/build-web/page" SFXTOOL="$tool" SFX_WEB_OUT="$root/build-web" node --test test/)
if [ "${1:-}" = --screenshot ]; then
  mkdir -p docs
  cp build-web/page.png docs/page.png
fi
