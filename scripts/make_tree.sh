#!/bin/sh
# Builds a real source tree of about 32 MB in DIR for the create benchmarks:
# the files of /usr/include in name order, folders kept, until 32 000 000
# bytes are in (empty files and links skipped). Prints its size.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
total=0 n=0
for f in $(cd /usr/include && find . -type f -size +0 | LC_ALL=C sort); do
  size=$(wc -c < "/usr/include/$f")
  mkdir -p "$dir/$(dirname "$f")"
  cp "/usr/include/$f" "$dir/$f"
  n=$((n + 1))
  total=$((total + size))
  [ "$total" -lt 32000000 ] || break
done
echo "tree: $n files, $total bytes"
