// Finding the archive inside a file that sfxtool list, test and extract are
// pointed at: a self-extracting file of ours, one made for MS-DOS, or an
// archive with nothing in front of it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace sfx::tool {

enum class ArchiveKind {
  SelfExtractor,  // our program image, its stub record naming the archive's offset
  DosExecutable,  // an MZ executable with the archive behind its image
  Bare,           // the archive alone, from its first byte
};

// "self-extractor", "dos-executable" or "bare".
const char* kindName(ArchiveKind kind);

struct LocatedArchive {
  ArchiveKind kind;
  std::uint32_t payloadOffset;  // the first member header (or the end marker)
  std::uint32_t statedOffset;   // DOS executable: where its MZ header says the image ends
  std::string selfName;         // self-extractor: the name its stub record holds
  // DOS executable: the bytes passed over from statedOffset to find the
  // first member header. Damage there (a first member lost) looks no
  // different from a gap some such files have, so it is told, not failed.
  std::uint32_t skippedBytes = 0;
};

// The warning to give when the archive was found only by passing over
// bytes ("99 bytes passed over at offset 512 to find the first member
// header"), or "" when none were.
std::string locateWarning(const LocatedArchive& where);

// The length of the image that an MZ header states: `pages` pages of 512
// bytes, of which the last holds `lastPage` bytes (0 meaning a full page).
// Returns -1 when the header states no usable length (no pages, or a last
// page count above 512).
std::int64_t dosImageLength(std::uint16_t lastPage, std::uint16_t pages);

// Finds the archive in the file at `path`, a regular file of `size` bytes,
// reading it through `sys`:
//   - first byte 1Ah: a bare archive at offset 0;
//   - "MZ" at 0 and no PE header behind it: an MS-DOS executable (a Windows
//     program is looked at as one of ours); the archive starts where the image
//     ends or, when no valid member header lies there, at the first one the
//     header reader's own resynchronisation finds from there; an end marker
//     found that way is no archive (any file may hold the two bytes);
//   - otherwise one of ours: the first stub signature in the file, whose
//     payloadOffset is not 0 and lies in the file, the signature appearing
//     only once in the image in front of that offset (an archive may well
//     carry another self-extracting file as a member).
// Asks nothing of the host's file system, so a caller whose file does not
// live there (the page) can use it; locateArchive (input_file.h) looks at a
// path on the host first. Throws UsageError when the file is none of these,
// IoError when it cannot be read.
LocatedArchive locateArchiveOfSize(Platform& sys, const std::string& path, std::uint64_t size);

}  // namespace sfx::tool
