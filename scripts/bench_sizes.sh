#!/bin/sh
# Packed sizes of a corpus folder beside those of method 10: LZW with 13-bit
# codes (compress -b13) and gzip -9, each file packed on its own, as the
# members of an archive are. Installs ncompress when compress is missing.
# Usage: scripts/bench_sizes.sh DIR [BUILD]
# With BUILD (a build folder configured with -DSFX_BENCH=ON), also runs the
# method 10 encoder over DIR through decoder_bench and prints its size.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 DIR [BUILD]" >&2
  exit 2
fi
dir=$1
build=${2:-}

if ! command -v compress >/dev/null 2>&1; then
  apt-get install -y ncompress >/dev/null
fi

total=0 lzw=0 gz=0 n=0
for f in "$dir"/*; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  total=$((total + $(wc -c < "$f")))
  # From standard input compress writes its output even when it grows.
  lzw=$((lzw + $(compress -b13 -c < "$f" | wc -c)))
  gz=$((gz + $(gzip -9 -c -n < "$f" | wc -c)))
done

ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }
echo "corpus:        $n files, $total bytes"
echo "compress -b13: $lzw bytes ($(ratio "$lzw" "$total") of the original)"
echo "gzip -9:       $gz bytes ($(ratio "$gz" "$total") of the original)"

if [ -n "$build" ]; then
  # The last line of the summary: name, MB/s, ratio, packed bytes.
  m10=$("$build/bench/decoder_bench" --corpus="$dir" --benchmark_filter=Method10Encode 2>/dev/null |
          awk '$1 == "Method10Encode" && NF == 4 { size = $4 } END { print size }')
  echo "method 10:     $m10 bytes ($(ratio "$m10" "$total") of the original)"
fi
