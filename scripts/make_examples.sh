#!/usr/bin/env bash
# Makes the files the README's examples are run on, in folder DIR:
#   samples/     a copy of the repository's samples, with fixed dates
#   SAMPLE.EXE   those samples packed by sfxtool create
#   OLDDOS.EXE   an MS-DOS-made self-extracting file: an MZ header that states
#                an image of 6867 bytes, filler up to there, and behind it an
#                archive with two notes and a stored folder
#   BROKEN.EXE   OLDDOS.EXE with one byte of its first member's data changed
#   FOX.TXT      a file that is none of these
# Usage: bash scripts/make_examples.sh SFXTOOL DIR
set -euo pipefail
sfxtool=$(realpath "$1")
dir=$2
repo=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"

cp -r "$repo/samples" samples
touch -d '1994-03-15 10:20:30' samples/WELCOME.TXT
touch -d '1995-07-01 08:00:00' samples/TABLE.CSV samples/FOX.TXT
"$sfxtool" create SAMPLE.EXE samples -q

# The archive of the old file, as the old programs made it (no records of
# ours): FOX.TXT, and WELCOME.TXT in the folder DOCS.
mkdir -p old/DOCS
cp samples/FOX.TXT old/FOX.TXT
cp samples/WELCOME.TXT old/DOCS/WELCOME.TXT
touch -d '1996-02-29 16:45:10' old/FOX.TXT old/DOCS/WELCOME.TXT
printf 'Old program, version 2.1.\r\nInstall with care.' > old.note
printf 'Read this first.' > welcome.note
"$sfxtool" create OLD.ARC old -r --dos --bare --method 2 --note-file old.note \
  --member-note 'DOCS\WELCOME.TXT=welcome.note' -q

# The MZ header: the bytes in the last page (6867 % 512 = 211 = D3h), the
# pages (14), no relocations, 4 paragraphs of header; then filler (90h) up
# to the stated end of the image.
{
  printf 'MZ\323\000\016\000\000\000\004\000'
  head -c $((6867 - 10)) /dev/zero | tr '\000' '\220'
  cat OLD.ARC
} > OLDDOS.EXE

# BROKEN.EXE: byte 10 of FOX.TXT's data (behind its 29-byte header) changed.
cp OLDDOS.EXE BROKEN.EXE
printf 'X' | dd of=BROKEN.EXE bs=1 seek=$((6867 + 29 + 10)) conv=notrunc status=none

cp samples/FOX.TXT FOX.TXT
rm -rf old old.note welcome.note OLD.ARC
