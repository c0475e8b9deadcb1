#!/usr/bin/env bash
# Installs what the build and the tests need, where it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
# ICU: sfxtool composes note texts (NFC) with it on Linux.
[ -f /usr/include/unicode/normalizer2.h ] || need+=(libicu-dev)
# Signing: libsodium in sfxtool; minisign, osslsigncode and openssl for the
# tests that pass keys and signatures to them and sign with Authenticode.
[ -f /usr/include/sodium.h ] || need+=(libsodium-dev)
command -v minisign >/dev/null || need+=(minisign)
command -v osslsigncode >/dev/null || need+=(osslsigncode)
command -v openssl >/dev/null || need+=(openssl)
# The tests read the manual pages as man shows them.
command -v man >/dev/null || need+=(man-db)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
[ -f /usr/lib/x86_64-linux-gnu/libc.a ] || need+=(libc6-dev)
# musl: the C library the shipping sfx image is built on.
command -v musl-gcc >/dev/null || need+=(musl-tools)
[ -f /usr/lib/x86_64-linux-musl/libc.a ] || need+=(musl-dev)
# The Windows programs: the cross compiler, GoogleTest's sources for their
# tests, and wine to run both.
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
# The inspector page: emscripten builds the engine for it, Chromium runs its
# browser test, which unpacks the page's .zip files with unzip, Node.js and
# npm bring its packages. Installed without the packages they recommend:
# Chromium's would bring a desktop.
page=()
command -v emcc >/dev/null || page+=(emscripten)
command -v chromium >/dev/null || page+=(chromium)
command -v unzip >/dev/null || page+=(unzip)
command -v node >/dev/null || page+=(nodejs)
command -v npm >/dev/null || page+=(npm)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if [ ${#need[@]} -gt 0 ] || [ ${#page[@]} -gt 0 ]; then
  echo "installing: ${need[*]} ${page[*]}"
  $SUDO apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
if [ ${#page[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${page[@]}"
fi

# The page's npm packages, exactly as the lockfile pins them.
web=$(cd "$(dirname "$0")/../web" && pwd)
if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  (cd "$web" && npm ci --no-audit --no-fund)
fi
