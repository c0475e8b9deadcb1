#!/bin/bash
# Processor and wall time of sfxtool create beside zip -9 -r, in interleaved
# rounds: each tool given packs TREE (with -r --short-names) and CORPUS with
# -j 1 on core ONE and -j 2 on cores TWO, then zip packs both on ONE.
#
#   scripts/bench_create.sh TREE CORPUS ROUNDS SFXTOOL...
#
# TREE from scripts/make_tree.sh, CORPUS the 8.3-named corpus of
# scripts/bench_peers.sh. Prints every round's figures per run. Not run in CI.
set -euo pipefail
tree=$(cd "$1" && pwd); corpus=$(cd "$2" && pwd); rounds=$3; shift 3
one=${ONE:-12}; two=${TWO:-12,13}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
t() {
  local name=$1 on=$2; shift 2
  /usr/bin/time -o "$work/.t" -f "%e %U %S" taskset -c "$on" "$@" >/dev/null 2>&1 </dev/null
  awk -v n="$name" '{ printf "%s wall %.3f cpu %.3f\n", n, $1, $2 + $3 }' "$work/.t" >> "$work/times"
}
for r in $(seq 1 "$rounds"); do
  k=0
  for tool in "$@"; do
    k=$((k + 1))
    rm -f "$work/o.arc"; t "$k-tree-j1" "$one" "$tool" create -q --bare -j 1 -r --short-names "$work/o.arc" "$tree"
    rm -f "$work/o.arc"; t "$k-tree-j2" "$two" "$tool" create -q --bare -j 2 -r --short-names "$work/o.arc" "$tree"
    rm -f "$work/o.arc"; t "$k-corpus-j1" "$one" "$tool" create -q --bare -j 1 "$work/o.arc" "$corpus"
    rm -f "$work/o.arc"; t "$k-corpus-j2" "$two" "$tool" create -q --bare -j 2 "$work/o.arc" "$corpus"
  done
  rm -f "$work/z.zip"; (cd "$tree" && t zip-tree "$one" zip -q -9 -r "$work/z.zip" .)
  rm -f "$work/z.zip"; (cd "$corpus" && t zip-corpus "$one" zip -q -9 -r "$work/z.zip" .)
done
awk '{ w[$1] = w[$1] " " $3; c[$1] = c[$1] " " $5 } END { for (k in w) print k, "wall:" w[k], " cpu:" c[k] }' "$work/times" | sort
