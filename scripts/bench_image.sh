#!/usr/bin/env bash
# The sfx image on musl beside the one on glibc: the size of each, and the
# time each takes to expand the benchmark corpus from one self-extracting
# file (the same archive behind both images, every member packed with
# method 11). Uses hyperfine where it is installed (apt-get install
# hyperfine), else a timed loop.
# Usage: scripts/bench_image.sh CORPUS [RUNS]     (CORPUS from make_corpus.sh)
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 CORPUS [RUNS]" >&2
  exit 2
fi
corpus=$(cd "$1" && pwd)
runs=${2:-10}
cd "$(dirname "$0")/.."
root=$(pwd)
work=$root/build-image-bench
mkdir -p "$work"

# One release build per image.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_TESTS=OFF "$@" > "$dir.configure.log"
  cmake --build "$dir" --target sfx sfxtool > /dev/null
}
build "$work/musl"
build "$work/glibc" -DSFX_IMAGE_LIBC=glibc
if ! grep -q "sfx image: musl" "$work/musl.configure.log"; then
  echo "musl is not installed: both images would be glibc's (scripts/setup.sh installs it)" >&2
  exit 1
fi

# Member names must be 8.3 names: the corpus files under short names, in
# their order.
input=$work/input
rm -rf "$input"
mkdir -p "$input"
n=0
for f in "$corpus"/*; do
  [ -f "$f" ] || continue
  n=$((n + 1))
  ln -f "$f" "$input/$(printf 'F%06d.BIN' $n)" 2>/dev/null || cp "$f" "$input/$(printf 'F%06d.BIN' $n)"
done
total=$(cat "$input"/* | wc -c)

"$work/musl/sfxtool" create "$work/corpus.arc" "$input" --bare --method 11
for libc in musl glibc; do
  "$work/musl/sfxtool" join "$work/corpus.arc" "$work/$libc.exe" --stub "$work/$libc/sfx" --name BENCH.EXE
  chmod 755 "$work/$libc.exe"
done

# Mean and standard deviation of `runs` expansions into a fresh folder, then
# the mean user and system time (hyperfine only), in ms, as table cells.
measure() {
  local exe=$1 out=$work/out
  if command -v hyperfine > /dev/null; then
    hyperfine --style none -N --warmup 1 --runs "$runs" --prepare "rm -rf $out" \
      --export-csv "$work/time.csv" "$exe $out /W" > /dev/null
    awk -F, 'NR == 2 { printf "%.0f ± %.0f | %.0f | %.0f", $2 * 1000, $3 * 1000, $5 * 1000, $6 * 1000 }' \
      "$work/time.csv"
  else
    local times=() i start end
    for i in $(seq 0 "$runs"); do
      rm -rf "$out"
      start=$(date +%s%N)
      "$exe" "$out" /W > /dev/null
      end=$(date +%s%N)
      [ "$i" -eq 0 ] || times+=($(((end - start) / 1000)))  # the first run warms up
    done
    printf '%s\n' "${times[@]}" |
      awk '{ s += $1; q += $1 * $1 } END { m = s / NR; printf "%.0f ± %.0f | - | -", m / 1000, sqrt(q / NR - m * m) / 1000 }'
  fi
  rm -rf "$out"
}

echo "corpus: $n files, $total bytes; archive $(wc -c < "$work/corpus.arc") bytes (method 11)"
echo "| image | size, bytes | expansion, ms (mean ± sd, $runs runs) | user, ms | system, ms |"
echo "|---|---:|---:|---:|---:|"
for libc in musl glibc; do
  echo "| $libc static | $(wc -c < "$work/$libc/sfx") | $(measure "$work/$libc.exe") |"
done
