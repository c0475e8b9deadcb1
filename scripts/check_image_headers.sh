#!/usr/bin/env bash
# Fails when the code of the sfx images includes a C++ library header outside
# the few that build against musl, or for Windows on msvcrt alone, without
# the compiled C++ library: those that need no locale support and throw
# nothing the image cannot link (<string>, <vector>, <memory>, <functional>,
# <iostream> are out). The builds of the images check the same where their
# compilers are installed; this check runs in every build, whatever it has
# installed, as the test layout.image_headers. The tool keeps the whole
# library.
#
#   scripts/check_image_headers.sh SOURCE...
# SOURCE are the files the images are built from, as the build lists them
# (SFX_IMAGE_FILES); the check follows every "..." include among them into
# src/, so the image's code is those files and every header they reach.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  echo "usage: $0 SOURCE... (the images' sources, as the build lists them)" >&2
  exit 2
fi
allowed='algorithm array bit cerrno climits compare concepts cstddef cstdint cstdio cstdlib cstring ctime
  cwchar initializer_list iterator limits new optional span string_view type_traits utility'
root=$(pwd)
declare -A seen=()
queue=()
for file in "$@"; do
  queue+=("${file#"$root"/}")
done
image_files=()
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  [ -n "${seen[$file]:-}" ] && continue
  seen[$file]=1
  if [ ! -f "$file" ]; then
    echo "the images' code names $file, which is not there" >&2
    exit 1
  fi
  image_files+=("$file")
  while IFS= read -r header; do
    queue+=("src/$header")
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/p' "$file")
done
bad=0
while IFS= read -r line; do
  header=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*<([^>]*)>.*/\1/' <<<"${line#*:*:}")
  # C and POSIX headers (name.h, sys/...) come from the C library itself.
  case $header in *.h | */*) continue ;; esac
  if ! grep -qw -- "$header" <<<"$allowed"; then
    echo "$line" >&2
    bad=1
  fi
done < <(grep -nE --with-filename '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "${image_files[@]}")
if [ $bad -ne 0 ]; then
  echo "the sfx images' code may include only: $allowed" | tr -s ' \n' ' ' >&2
  echo >&2
  exit 1
fi
echo "image headers: ${#image_files[@]} files, only those that build against musl and msvcrt"
