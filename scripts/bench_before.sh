#!/bin/bash
# Processor and wall time of two builds side by side on a tree of ordinary
# names, in interleaved rounds pinned to core ONE: `create -j 1 -r
# --short-names` of TREE into a self-extracting file, then that file
# expanding itself (/N /P) into a fresh folder. For a "before" and "now".
#
#   scripts/bench_before.sh TREE ROUNDS OLD_SFXTOOL NEW_SFXTOOL
#
# Prints the medians per run and the ratio new / old. Not run in CI.
set -euo pipefail
tree=$(cd "$1" && pwd); rounds=$2; old=$3; new=$4
one=${ONE:-11}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
t() {
  local name=$1; shift
  /usr/bin/time -o "$work/.t" -f "%e %U %S" taskset -c "$one" "$@" >/dev/null 2>&1 </dev/null
  awk -v n="$name" '{ printf "%s %.3f %.3f\n", n, $1, $2 + $3 }' "$work/.t" >> "$work/times"
}
"$old" create -q -r --short-names "$work/old.exe" "$tree"
"$new" create -q -r --short-names "$work/new.exe" "$tree"
for r in $(seq 1 "$rounds"); do
  for k in old new; do
    tool=$old; [ $k = new ] && tool=$new
    rm -f "$work/o.exe"; t "create-$k" "$tool" create -q -j 1 -r --short-names "$work/o.exe" "$tree"
    rm -rf "$work/x" && mkdir "$work/x"; t "expand-$k" "$work/$k.exe" "$work/x" /N /P
  done
done
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for what in create expand; do
  for k in old new; do
    w=$(awk -v n="$what-$k" '$1 == n { print $2 }' "$work/times" | median)
    c=$(awk -v n="$what-$k" '$1 == n { print $3 }' "$work/times" | median)
    echo "$what $k: wall $w s, cpu $c s"
    eval "${what}_${k}_c=$c; ${what}_${k}_w=$w"
  done
  eval "awk -v a=\$${what}_old_c -v b=\$${what}_new_c -v c=\$${what}_old_w -v d=\$${what}_new_w 'BEGIN { printf \"$what new / old: cpu %.3f, wall %.3f\n\", b / a, d / c }'"
done
