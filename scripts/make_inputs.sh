#!/bin/sh
# Builds the three large inputs of the decoder benchmarks in DIR, 30 000 000
# bytes each, every one packed as a single member:
#   text.bin    English text: the plain-text documents of /usr/share/doc and
#               the licences, then the packages' change logs unpacked, in name
#               order;
#   source.bin  a source tar: /usr/include in name order, as tar writes it;
#   binary.bin  the files of /usr/bin in name order, one after another.
# Prints the size of each.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
mkdir -p "$dir"
size=30000000

{
  find /usr/share/doc /usr/share/common-licenses -type f \
      \( -name '*.txt' -o -name '*.md' -o -name '*.rst' -o -name 'README*' -o -name 'copyright' \
         -o -name 'AUTHORS' -o -name 'NEWS' -o -name 'TODO' -o -path '*/common-licenses/*' \) \
      ! -name '*.gz' 2>/dev/null | LC_ALL=C sort | while IFS= read -r f; do cat "$f"; done
  find /usr/share/doc -type f -name 'changelog*.gz' 2>/dev/null | LC_ALL=C sort |
    while IFS= read -r f; do gzip -dc "$f"; done
} 2>/dev/null | head -c $size > "$dir/text.bin" || true
(cd /usr/include && find . -type f | LC_ALL=C sort | tar -cf - --no-recursion -T - 2>/dev/null) |
  head -c $size > "$dir/source.bin" || true
find /usr/bin -maxdepth 1 -type f 2>/dev/null | LC_ALL=C sort | while IFS= read -r f; do cat "$f"; done |
  head -c $size > "$dir/binary.bin" || true
for f in text source binary; do echo "$f.bin: $(wc -c < "$dir/$f.bin") bytes"; done
