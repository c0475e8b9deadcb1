#!/usr/bin/env bash
# Builds the fuzz targets and runs them.
#
#   scripts/fuzz.sh [SECONDS]  every target for SECONDS (default 300) over a
#                              copy of its committed corpus, all at once
#   scripts/fuzz.sh --ci       replays every committed corpus, then 60 s of
#                              fresh fuzzing per target
#
# A target's corpus is fuzz/corpus/<name>, where fuzz/<name>_fuzzer.cpp is its
# source. Inputs that fail land in build-fuzz/findings/<name>/; turn each into
# a regression file of the corpus once it is fixed. Exits nonzero when any
# target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=timed
seconds=300
case "${1:-}" in
  --ci) mode=ci; seconds=60 ;;
  "") ;;
  *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS | --ci]" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac

build=$root/build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSFX_WERROR=ON -DSFX_FUZZ=ON \
  -DSFX_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if ! cmake --build "$build" --parallel "$(nproc)" >"$build/fuzz-build.log" 2>&1; then
  cat "$build/fuzz-build.log"
  exit 1
fi

targets=()
for source in "$root"/fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  targets+=("$name")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Each target runs in an empty folder of its own: a target that checks that
# it writes nothing into its current folder must not see the others.
in_own_folder() {
  local name=$1
  shift
  mkdir -p "$work/$name.cwd"
  (cd "$work/$name.cwd" && "$@")
}

# Replays the committed corpus of one target: every file once, no mutation.
replay() {
  local name=$1
  in_own_folder "$name" "$build/fuzz/${name}_fuzzer" -runs=0 "$root/fuzz/corpus/$name" \
    >"$work/$name.replay.log" 2>&1
}

# Fuzzes one target for $seconds over a copy of its corpus.
fuzz_one() {
  local name=$1
  local findings="$build/findings/$name"
  mkdir -p "$work/$name" "$findings"
  cp "$root/fuzz/corpus/$name"/* "$work/$name"/ 2>/dev/null || true
  in_own_folder "$name" "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work/$name" >"$work/$name.log" 2>&1
}

failed=0
if [ "$mode" = ci ]; then
  for name in "${targets[@]}"; do
    if replay "$name"; then
      echo "replay $name: $(ls "$root/fuzz/corpus/$name" | wc -l) files, all pass"
    else
      echo "replay $name: FAILED"; tail -n 40 "$work/$name.replay.log"; failed=1
    fi
  done
fi

pids=()
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  name=${targets[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$name.log")
  echo "fuzz $name: ${seconds} s, ${runs:-?} executions (${rate:-?}/s), $status"
  if [ "$status" = FAILED ]; then
    tail -n 60 "$work/$name.log"
    echo "failing inputs in build-fuzz/findings/$name/"
  fi
done
exit "$failed"
