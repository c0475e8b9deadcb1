#!/usr/bin/env bash
# Fails when the code of the sfx images includes a C++ library header outside
# the few that build against musl, or for Windows on msvcrt alone, without
# the compiled C++ library: those that need no locale support and throw
# nothing the image cannot link (<string>, <vector>, <memory>, <functional>,
# <iostream> are out). The builds of the images check the same where their
# compilers are installed; this check runs anywhere. The tool keeps the whole
# library.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed='algorithm array bit cerrno climits compare concepts cstddef cstdint cstdio cstdlib cstring ctime
  cwchar initializer_list iterator limits new optional span string_view type_traits utility'
image_files=(src/control src/archive src/decoders src/sfx_main.cpp src/sfx_memory.cpp
  src/platform/platform.h src/platform/host_platform.h src/platform/host_options.h src/platform/cp437.h src/platform/paragraph_blocks.h src/platform/read_ahead.h
  src/platform/program_entry.h src/platform/c_runtime_main.cpp
  src/platform/posix_platform.h src/platform/posix_platform.cpp src/platform/posix_output.h src/platform/posix_output.cpp src/platform/posix_time.cpp
  src/platform/posix_process.cpp src/platform/posix_signals.h src/platform/posix_text.h src/platform/posix_text.cpp
  src/platform/dos_date_time.h src/platform/owned.h
  src/platform/terminal_filter.h src/platform/terminal_filter.cpp
  src/platform/windows_platform.h src/platform/windows_platform.cpp src/platform/windows_text.h src/platform/windows_text.cpp
  src/platform/windows_time.h src/platform/windows_time.cpp src/platform/windows_output.h src/platform/windows_output.cpp
  src/platform/windows_paths.h src/platform/windows_paths.cpp src/platform/windows_process.cpp
  src/platform/windows_image_entry.cpp)
bad=0
while IFS= read -r line; do
  header=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*<([^>]*)>.*/\1/' <<<"${line#*:*:}")
  # C and POSIX headers (name.h, sys/...) come from the C library itself.
  case $header in *.h | */*) continue ;; esac
  if ! grep -qw -- "$header" <<<"$allowed"; then
    echo "$line" >&2
    bad=1
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "${image_files[@]}")
if [ $bad -ne 0 ]; then
  echo "the sfx images' code may include only: $allowed" | tr -s ' \n' ' ' >&2
  echo >&2
  exit 1
fi
echo "image headers: only those that build against musl and msvcrt"
