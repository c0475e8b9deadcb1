#!/usr/bin/env bash
# Builds everything, packs the sample folder into a self-extracting file and
# runs it in a fresh folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel
rm -rf build/demo && mkdir -p build/demo/out
# A copy of the samples with fixed dates, so every run shows the same ones.
cp -r samples build/demo/in
touch -d '1994-03-15 10:20:30' build/demo/in/WELCOME.TXT
touch -d '1995-07-01 08:00:00' build/demo/in/TABLE.CSV build/demo/in/FOX.TXT
build/sfxtool create build/demo/SAMPLE.EXE build/demo/in --method auto
echo "== running build/demo/SAMPLE.EXE in build/demo/out =="
(cd build/demo/out && ../SAMPLE.EXE) && status=0 || status=$?
echo "== exit code $status; files: =="
ls -l --time-style=+'%Y-%m-%d %H:%M:%S' build/demo/out
exit "$status"
