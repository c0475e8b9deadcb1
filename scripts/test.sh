#!/usr/bin/env bash
# Builds and runs every test: once with warnings as errors (the sfx image built
# against musl), once under AddressSanitizer and UndefinedBehaviorSanitizer;
# the inspector page in a real browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# The end-to-end tests run the image that ships: the one built against musl.
configured=$(cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON -DSFX_BENCH=ON \
  -DSFX_IMAGE_LIBC=musl)
grep "sfx image" <<<"$configured" || true
cmake --build build-test --parallel "$jobs"
ctest --test-dir build-test --output-on-failure --parallel "$jobs" --label-exclude wine
# The same end-to-end tests over the Windows programs under wine, each wine
# process started through tests/windows/wine.sh (a UTF-8 locale, no address
# randomisation). setup.sh installs wine, so finding no such tests is an
# error too.
ctest --test-dir build-test --output-on-failure --parallel "$jobs" --label-regex wine --no-tests=error

# The inspector page, built with emscripten and tested in Chromium.
SFXTOOL=$(pwd)/build-test/sfxtool bash scripts/test_web.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON -DSFX_SANITIZE=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

# The fuzz targets: every committed corpus replayed, then a short fresh run each.
bash scripts/fuzz.sh --ci
