#!/usr/bin/env bash
# Test in the page beside sfxtool test, over the same files: the benchmark
# corpus packed into one self-extracting file, and one member of 30 MB.
#   scripts/bench_web.sh [CORPUS]
# CORPUS is a folder made by scripts/make_corpus.sh (made in build-bench/
# when not given). Builds the native tool in build-bench/ and the page in
# build-bench/web/page. Not part of the tests: it prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
work=$root/build-bench/web
mkdir -p "$work"
corpus=${1:-$work/corpus}
[ -d "$corpus" ] || sh scripts/make_corpus.sh "$corpus" >/dev/null

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_TESTS=OFF >/dev/null
cmake --build build-bench --parallel "$(nproc)" --target sfxtool >/dev/null
SFX_WEB_BUILD=$root/build-bench/web-engine bash scripts/build_web.sh "$work/page" >/dev/null
tool=$root/build-bench/sfxtool

# The corpus under 8.3 names, each file a member; and the corpus joined into
# one 30 MB file.
rm -rf "$work/in" "$work/big" && mkdir -p "$work/in" "$work/big"
n=0
for f in "$corpus"/*; do
  n=$((n + 1))
  cp "$f" "$work/in/$(printf 'F%04d.BIN' "$n")"
done
(cat "$corpus"/* "$corpus"/* || true) | head -c 30000000 > "$work/big/BIG.BIN"
"$tool" create "$work/CORPUS.EXE" "$work/in" >/dev/null
"$tool" create "$work/BIG.EXE" "$work/big" --method 11 >/dev/null

# The fastest of five runs of sfxtool test, in seconds.
native() {
  local best="" start end t
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$tool" test "$1" >/dev/null
    end=$(date +%s%N)
    t=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  awk "BEGIN { printf \"%.3f\", $best / 1000000 }"
}

for name in CORPUS BIG; do
  file=$work/$name.EXE
  echo "== $name.EXE: $(stat -c %s "$file") bytes, $("$tool" list "$file" | tail -n 1 | awk '{print $1}') members"
  echo "sfxtool test: fastest $(native "$file") s over 5 runs"
  (cd web && node tools/bench-page.mjs "$work/page" "$file" 5)
done
