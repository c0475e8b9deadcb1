#!/usr/bin/env python3
"""Processor time of self-extracting files expanding themselves, side by side.

    scripts/bench_expand.py ROUNDS CORE FILE.EXE...

Each round runs every FILE once, in the order given, into a fresh folder
(/N /P), pinned to CORE; prints each file's median user + system time and
its ratio to the first file's. Not run in CI.
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile


def main() -> None:
    rounds, core, files = int(sys.argv[1]), sys.argv[2], [os.path.abspath(f) for f in sys.argv[3:]]
    times = {f: [] for f in files}
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "x")
        for _ in range(rounds):
            for f in files:
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                before = resource.getrusage(resource.RUSAGE_CHILDREN)
                subprocess.run(["taskset", "-c", core, f, out, "/N", "/P"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, check=False)
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                times[f].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    first = statistics.median(times[files[0]])
    for f in files:
        m = statistics.median(times[f])
        print(f"{os.path.basename(f)}: cpu {m:.4f} s, {m / first:.3f} x {os.path.basename(files[0])}")


if __name__ == "__main__":
    main()
