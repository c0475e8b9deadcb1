# The timing helpers the benchmark scripts share; sourced, with $work the
# folder the times are kept in.

# run NAME CORES CMD...: times CMD pinned to CORES, appending "seconds kb" to
# NAME.times (the wall time to the microsecond, the peak resident memory).
run() {
  local name=$1 on=$2 start end
  shift 2
  start=$(date +%s%N)
  /usr/bin/time -o "$work/.t" -f "%M" taskset -c "$on" "$@" >/dev/null 2>&1 </dev/null || {
    echo "failed: $*" >&2
    exit 1
  }
  end=$(date +%s%N)
  echo "$(awk "BEGIN { printf \"%.4f\", ($end - $start) / 1e9 }") $(cat "$work/.t")" >> "$work/$name.times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
seconds() { cut -d' ' -f1 < "$work/$1.times" | median; }
peakMb() { cut -d' ' -f2 < "$work/$1.times" | median | awk '{ printf "%.1f", $1 / 1024 }'; }
