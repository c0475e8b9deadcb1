#!/usr/bin/env bash
# Fails when a source file outside src/platform/ includes a system header: the
# platform layer is the only code that calls the system, so that another
# platform needs no change anywhere else. (Tests, benchmarks and fuzzers are
# not part of the programs and may drive processes themselves.) ICU, which
# composes text on Linux, is one of the system's services here too.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|fcntl\.h|sys/[^>]*|dirent\.h|termios\.h|windows\.h|shellapi\.h|io\.h|signal\.h|langinfo\.h|filesystem|unicode/[^>]*)>'
if found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" src | grep -v '^src/platform/'); then
  echo "system headers outside src/platform/:" >&2
  echo "$found" >&2
  exit 1
fi
echo "system headers: only in src/platform/"
