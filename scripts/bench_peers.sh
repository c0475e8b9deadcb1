#!/usr/bin/env bash
# Whole-process figures of sfxtool create and of the self-extractor, side by
# side with zip, unzip and tar over the same files, in one run: the rounds
# interleave the programs, every run is pinned to the same cores, and each
# figure is the median of the rounds.
#
#   scripts/bench_peers.sh CORPUS BUILD [ROUNDS]
#
# CORPUS is a folder made by scripts/make_corpus.sh; BUILD a Release build
# folder holding sfxtool and sfx. OLD, when set, is the build folder of an
# earlier tree, timed in the same rounds ("before"). CORES (default "2,3,4,5") names the four
# cores for the runs on four, its first for the runs on one. Besides the
# corpus: 64 MB of random bytes stored (memory), 10,000 one-byte files, and a
# real tree, /usr/include and /usr/share/doc packed with short names and
# expanded with /P (the peers get the same files: the tree as the
# self-extractor expands it). Installs zip, unzip and strace when they are
# missing. Not run in CI.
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
scripts=$(cd "$(dirname "$0")" && pwd)
for p in zip unzip strace; do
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

. "$scripts/bench_timing.sh"
size() { wc -c < "$1" | tr -d ' '; }

# What the self-extractors and the archivers expand.
"$tool" create -q C.EXE c83
"$tool" create -q TINY.EXE tiny
"$tool" create -q -r --short-names TREE.EXE /usr/include /usr/share/doc
mkdir tree && ./TREE.EXE tree /N /P >/dev/null
if [ -n "${OLD:-}" ]; then
  "$OLD/sfxtool" create C0.EXE c83 >/dev/null 2>&1
  "$OLD/sfxtool" create TINY0.EXE tiny >/dev/null 2>&1
fi
zip -q -6 -r c6.zip c83
zip -q -r tiny.zip tiny
(cd tree && zip -q -6 -r ../tree.zip .)
tar -czf c.tgz c83
tar -cf tiny.tar tiny

for r in $(seq 1 "$rounds"); do
  # Creation.
  rm -f o1.exe o4.exe z1.zip z4.zip ob.exe zb.zip
  run create1 "$one" "$tool" create -q -j 1 --name C.EXE o1.exe c83
  run zip1 "$one" zip -q -9 -r z1.zip c83
  if [ -n "${OLD:-}" ]; then
    rm -f old.exe oldb.exe
    run createOld "$one" "$OLD/sfxtool" create old.exe c83
    run storedBigOld "$one" "$OLD/sfxtool" create --method 2 oldb.exe big
    rm -rf x0 x9 && mkdir x0 x9
    run expandOld "$one" ./C0.EXE x0 /N
    run expandTinyOld "$one" ./TINY0.EXE x9 /N
  fi
  run create4 "$cores" "$tool" create -q -j 4 --name C.EXE o4.exe c83
  run zip4 "$cores" zip -q -9 -r z4.zip c83
  run storedBig "$one" "$tool" create -q -j 1 --method 2 ob.exe big
  run zipBig "$one" zip -q -0 -r zb.zip big
  # Expansion, each into a fresh folder.
  rm -rf x1 x2 x3 x4 x5 x6 x7 x8 && mkdir x1 x2 x3 x4 x5 x6 x7 x8
  run expand "$one" ./C.EXE x1 /N
  run unzip "$one" unzip -q c6.zip -d x2
  run untgz "$one" tar -xzf c.tgz -C x3
  run expandTiny "$one" ./TINY.EXE x4 /N
  run unzipTiny "$one" unzip -q tiny.zip -d x5
  run untarTiny "$one" tar -xf tiny.tar -C x6
  run expandTree "$one" ./TREE.EXE x7 /N /P
  run unzipTree "$one" unzip -q tree.zip -d x8
done

cmp o1.exe o4.exe
# System calls per member, over the tiny files.
calls() { awk '$NF == "total" { print $4 }' "$1"; }
rm -rf s1 s2 s3 && mkdir s1 s2 s3
strace -f -c -o sfx.calls ./TINY.EXE s1 /N >/dev/null
strace -f -c -o tar.calls tar -xf tiny.tar -C s2
strace -f -c -o unzip.calls unzip -q tiny.zip -d s3
perMember() { awk "BEGIN { printf \"%.1f\", $(calls "$1") / 10000 }"; }
ours=$("$tool" create -q --bare -j 4 bare.arc c83 && size bare.arc)
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
perFile() { awk "BEGIN { printf \"%.0f\", $1 * 1e6 / 10000 }"; }

echo "corpus: $(ls c83 | wc -l) files, $(cat c83/* | wc -c) bytes; $rounds rounds, medians; cores $cores"
echo
if [ -n "${OLD:-}" ]; then
  echo "before (OLD, the same rounds): create one core $(seconds createOld) s, $(peakMb createOld) MB;" \
       "create 64 MB stored $(peakMb storedBigOld) MB; expand the corpus $(seconds expandOld) s;" \
       "per tiny file $(perFile "$(seconds expandTinyOld)") µs"
  echo
fi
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
echo "| expand a real tree (\`/P\`, $(find tree -type f | wc -l) files, $(du -sb tree | cut -f1) bytes) / \`unzip -q\` of \`zip -6\` | $(seconds expandTree) s | $(seconds unzipTree) s | $(ratio "$(seconds expandTree)" "$(seconds unzipTree)") |"
echo "| system calls per tiny member / \`tar -xf\`, \`unzip -q\` | $(perMember sfx.calls) | $(perMember tar.calls), $(perMember unzip.calls) | |"
echo "| expand peak memory / unzip | $(peakMb expand) MB | $(peakMb unzip) MB | |"
