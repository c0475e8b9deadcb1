#!/usr/bin/env bash
# Whole-process figures of sfxtool create and of the self-extractor, side by
# side with zip, unzip and tar over the same files, in one run: the rounds
# interleave the programs, every run is pinned to the same cores, and each
# figure is the median of the rounds.
#
#   scripts/bench_peers.sh CORPUS BUILD [ROUNDS]
#
# CORPUS is a folder made by scripts/make_corpus.sh; BUILD a Release build
# folder holding sfxtool and sfx. CORES (default "2,3,4,5") names the four
# cores for the runs on four, its first for the runs on one. Installs zip and
# unzip when they are missing. Not run in CI.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 CORPUS BUILD [ROUNDS]" >&2
  exit 2
fi
corpus=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
rounds=${3:-5}
cores=${CORES:-2,3,4,5}
one=${cores%%,*}
tool=$build/sfxtool
for p in zip unzip; do
  command -v $p >/dev/null || apt-get install -y -qq $p >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The corpus under 8.3 names: text-00001.bin becomes TEX00001.BIN.
mkdir c83
for f in "$corpus"/*.bin; do
  b=$(basename "$f" .bin)
  group=$(printf %s "${b%%-*}" | cut -c1-3 | tr a-z A-Z)
  cp "$f" "c83/$group${b#*-}.BIN"
done
# 64 MB of input for the memory of a stored create.
mkdir big
for k in $(seq 1 16); do head -c 4194304 /dev/urandom > "big/R$k.BIN"; done
# 10,000 one-byte files.
mkdir tiny
for k in $(seq -w 1 10000); do printf x > "tiny/F$k.TXT"; done

# run NAME CORES CMD...: times CMD pinned to CORES, appending "seconds kb" to
# NAME.times.
run() {
  local name=$1 on=$2
  shift 2
  /usr/bin/time -o "$work/.t" -f "%e %M" taskset -c "$on" "$@" >/dev/null 2>&1 </dev/null || {
    echo "failed: $*" >&2
    exit 1
  }
  cat "$work/.t" >> "$work/$name.times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { cut -d' ' -f1 < "$work/$1.times" | median; }
peakMb() { cut -d' ' -f2 < "$work/$1.times" | median | awk '{ printf "%.1f", $1 / 1024 }'; }
size() { wc -c < "$1" | tr -d ' '; }

# What the self-extractors and the archivers expand.
"$tool" create -q C.EXE c83
"$tool" create -q TINY.EXE tiny
zip -q -6 -r c6.zip c83
zip -q -r tiny.zip tiny
tar -czf c.tgz c83
tar -cf tiny.tar tiny

for r in $(seq 1 "$rounds"); do
  # Creation.
  rm -f o1.exe o4.exe z1.zip z4.zip ob.exe zb.zip
  run create1 "$one" "$tool" create -q -j 1 o1.exe c83
  run zip1 "$one" zip -q -9 -r z1.zip c83
  run create4 "$cores" "$tool" create -q -j 4 o4.exe c83
  run zip4 "$cores" zip -q -9 -r z4.zip c83
  run storedBig "$one" "$tool" create -q -j 1 --method 2 ob.exe big
  run zipBig "$one" zip -q -0 -r zb.zip big
  # Expansion, each into a fresh folder.
  rm -rf x1 x2 x3 x4 x5 x6 && mkdir x1 x2 x3 x4 x5 x6
  run expand "$one" sh -c 'cd x1 && ../C.EXE /N'
  run unzip "$one" unzip -q c6.zip -d x2
  run untgz "$one" tar -xzf c.tgz -C x3
  run expandTiny "$one" sh -c 'cd x4 && ../TINY.EXE /N'
  run unzipTiny "$one" unzip -q tiny.zip -d x5
  run untarTiny "$one" tar -xf tiny.tar -C x6
done

cmp o1.exe o4.exe
ours=$("$tool" create -q --bare -j 4 bare.arc c83 && size bare.arc)
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
perFile() { awk "BEGIN { printf \"%.0f\", $1 * 1e6 / 10000 }"; }

echo "corpus: $(ls c83 | wc -l) files, $(cat c83/* | wc -c) bytes; $rounds rounds, medians; cores $cores"
echo
echo "| Run | ours | peer | ours / peer |"
echo "|---|---:|---:|---:|"
echo "| create, one core (\`-j 1\` / \`zip -9 -r\`) | $(seconds create1) s | $(seconds zip1) s | $(ratio "$(seconds create1)" "$(seconds zip1)") |"
echo "| create, four cores (\`-j 4\` / \`zip -9 -r\`) | $(seconds create4) s | $(seconds zip4) s | $(ratio "$(seconds create4)" "$(seconds zip4)") |"
echo "| packed size (bare archive / zip file) | $ours | $(size z1.zip) | $(ratio "$ours" "$(size z1.zip)") |"
echo "| create peak memory, 64 MB stored, \`-j 1\` / \`zip -0\` | $(peakMb storedBig) MB | $(peakMb zipBig) MB | |"
echo "| create peak memory, corpus, \`-j 1\` / \`-j 4\` | $(peakMb create1) MB | $(peakMb create4) MB | |"
echo "| expand the corpus / \`unzip -q\` of \`zip -6\` | $(seconds expand) s | $(seconds unzip) s | $(ratio "$(seconds expand)" "$(seconds unzip)") |"
echo "| expand the corpus / \`tar -xzf\` | $(seconds expand) s | $(seconds untgz) s | $(ratio "$(seconds expand)" "$(seconds untgz)") |"
echo "| per tiny file / \`tar -xf\` | $(perFile "$(seconds expandTiny)") µs | $(perFile "$(seconds untarTiny)") µs | $(ratio "$(seconds expandTiny)" "$(seconds untarTiny)") |"
echo "| per tiny file / \`unzip -q\` | $(perFile "$(seconds expandTiny)") µs | $(perFile "$(seconds unzipTiny)") µs | $(ratio "$(seconds expandTiny)" "$(seconds unzipTiny)") |"
echo "| expand peak memory / unzip | $(peakMb expand) MB | $(peakMb unzip) MB | |"
