#!/bin/sh
# Builds the benchmark corpus in DIR from files found on a stock Debian
# machine: plain text, C headers, executables, generated runs and random
# bytes, about 24 MB in all. Each file is kept apart, as the benchmark packs
# them one by one. Prints the sizes of the five groups and what gzip -9 makes
# of the corpus, file by file.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
rm -f "$dir"/*.bin

# take GROUP BUDGET MAXSIZE: copies the files named on stdin until BUDGET
# bytes are in, skipping empty files and those above MAXSIZE.
take() {
  group=$1 budget=$2 maxsize=$3 total=0 n=0
  while IFS= read -r f; do
    [ -f "$f" ] && [ -r "$f" ] || continue
    size=$(wc -c < "$f")
    [ "$size" -gt 0 ] && [ "$size" -le "$maxsize" ] || continue
    n=$((n + 1))
    cp "$f" "$dir/$group-$(printf %05d $n).bin"
    total=$((total + size))
    [ "$total" -lt "$budget" ] || break
  done
  echo "$group: $n files, $total bytes"
}

# Plain text: documentation and licences that are not compressed already.
find /usr/share/doc /usr/share/common-licenses /usr/share/perl* /usr/share/vim \
    -type f ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' ! -name '*.png' 2>/dev/null |
  sort | while IFS= read -r f; do grep -Iq . "$f" 2>/dev/null && echo "$f"; done |
  take text 6000000 1000000
# Source code.
find /usr/include -type f -name '*.h' | sort | take source 6000000 1000000
# Executables and libraries.
find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +8k 2>/dev/null | sort |
  take binary 7000000 3000000
# Runs: long stretches of one byte, padded records, short repeats.
{
  head -c 400000 /dev/zero
  yes '                                                               ' | head -c 300000
  yes 'ABABABABABABABABABABAB' | head -c 300000
  i=0
  while [ $i -lt 4000 ]; do printf 'record %06d ..............................\n' $i; i=$((i + 1)); done
} > "$dir/runs-00001.bin"
echo "runs: 1 file, $(wc -c < "$dir/runs-00001.bin") bytes"
# Random bytes, which no coder can shrink.
head -c 1500000 /dev/urandom > "$dir/random-00001.bin"
echo "random: 1 file, 1500000 bytes"

total=$(cat "$dir"/*.bin | wc -c)
gz=0
for f in "$dir"/*.bin; do gz=$((gz + $(gzip -9 -c -n "$f" | wc -c))); done
echo "corpus: $total bytes in $(ls "$dir"/*.bin | wc -l) files; gzip -9 -n file by file: $gz bytes"
