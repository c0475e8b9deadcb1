#!/usr/bin/env bash
# Many small members, side by side with tar and unzip in one run: the
# self-extractor expanding 10,000 one-byte files beside `tar -xf`, and
# `sfxtool test` of a million one-byte members beside `unzip -tq` of the
# same files. The rounds interleave the programs, every run is pinned to one
# core, and each figure is the median of the rounds.
#
#   scripts/bench_small.sh BUILD [ROUNDS]
#
# BUILD is a Release build folder holding sfxtool and sfx. OLD, when set, is
# the build folder of an earlier tree, timed in the same rounds ("before").
# CORE (default 3) is the core every run is pinned to. Installs zip and
# unzip when they are missing. Not run in CI.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD [ROUNDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
scripts=$(cd "$(dirname "$0")" && pwd)
rounds=${2:-5}
core=${CORE:-3}
for p in zip unzip; do
  command -v $p >/dev/null || apt-get install -y -qq $p >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 10,000 one-byte files; a million one-byte members written straight into
# an archive and a zip file (scripts/make_many.py), not made as files first.
mkdir tiny
(cd tiny && for k in $(seq -w 1 10000); do printf x > "F$k.TXT"; done)
tar -cf tiny.tar tiny
"$build/sfxtool" create -q TINY.EXE tiny
python3 "$scripts/make_many.py" 1000000 MANY.ARC many.zip
if [ -n "${OLD:-}" ]; then
  "$OLD/sfxtool" create -q TINY0.EXE tiny
fi

. "$scripts/bench_timing.sh"
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
perFile() { awk "BEGIN { printf \"%.1f\", $1 * 1e6 / 10000 }"; }

for r in $(seq 1 "$rounds"); do
  rm -rf x1 x2 x3 && mkdir x1 x2 x3
  run expandTiny "$core" ./TINY.EXE x1 /N
  run untarTiny "$core" tar -xf tiny.tar -C x2
  if [ -n "${OLD:-}" ]; then run expandTinyOld "$core" ./TINY0.EXE x3 /N; fi
  run testMany "$core" "$build/sfxtool" test MANY.ARC
  run unzipTestMany "$core" unzip -tq many.zip
  if [ -n "${OLD:-}" ]; then run testManyOld "$core" "$OLD/sfxtool" test MANY.ARC; fi
done

echo "$rounds rounds, interleaved, medians; every run pinned to core $core"
echo
echo "| Run | ours | peer | ours / peer | before |"
echo "|---|---:|---:|---:|---:|"
old() { if [ -n "${OLD:-}" ]; then "$@"; fi; }
echo "| per one-byte file, 10,000 / \`tar -xf\` | $(perFile "$(seconds expandTiny)") µs | $(perFile "$(seconds untarTiny)") µs |" \
     "$(ratio "$(seconds expandTiny)" "$(seconds untarTiny)") | $(old perFile "$(old seconds expandTinyOld)") |"
echo "| \`sfxtool test\`, 1,000,000 one-byte members / \`unzip -tq\` | $(seconds testMany) s | $(seconds unzipTestMany) s |" \
     "$(ratio "$(seconds testMany)" "$(seconds unzipTestMany)") | $(old seconds testManyOld) |"
echo "| peak memory of that test / \`unzip -tq\` | $(peakMb testMany) MB | $(peakMb unzipTestMany) MB | | $(old peakMb testManyOld) |"
