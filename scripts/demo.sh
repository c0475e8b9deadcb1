#!/usr/bin/env bash
# Builds everything, packs the sample folder into a self-extracting file and
# runs it in a fresh folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DSFX_TESTS=OFF -DSFX_WERROR=OFF >/dev/null
cmake --build build-demo --parallel
rm -rf build-demo/demo && mkdir -p build-demo/demo/out
# A copy of the samples with fixed dates, so every run shows the same ones.
cp -r samples build-demo/demo/in
touch -d '1994-03-15 10:20:30' build-demo/demo/in/WELCOME.TXT
touch -d '1995-07-01 08:00:00' build-demo/demo/in/TABLE.CSV build-demo/demo/in/FOX.TXT
build-demo/sfxtool create build-demo/demo/SAMPLE.EXE build-demo/demo/in --method auto
echo "== running build-demo/demo/SAMPLE.EXE in build-demo/demo/out =="
(cd build-demo/demo/out && ../SAMPLE.EXE) && status=0 || status=$?
echo "== exit code $status; files: =="
ls -l --time-style=+'%Y-%m-%d %H:%M:%S' build-demo/demo/out
exit "$status"
