// Notes and stored folders as create writes them: the trailer records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/create/archive_writer.h"

namespace sfx::tool {

// What the trailer carries for one member.
struct MemberExtras {
  std::string storedPath;                        // "SUB\DEEPER\", or "" for none
  std::string name;                              // the member's name as stored
  std::vector<std::vector<std::uint8_t>> notes;  // its notes, in the order given
  std::string longPath = {};  // the path of its file below the folder given ('/' between), for our record; "" for none
};

// `text` as a note: UTF-8 text turned into code page 437, or with `raw`
// the bytes as they are. UTF-8 text is passed over a byte-order mark at its
// start and composed (NFC) first, so that a letter followed by a combining
// mark ("e" and U+0301) is stored as the one character code page 437 has
// for them. Throws UsageError naming `source` when it holds a NUL byte,
// which would end the note's output there, when it has 2^32 bytes or more,
// or (without `raw`) when it is not UTF-8 (UTF-16 is named as such) or
// holds characters that code page 437 lacks; the message names every one of
// them with the line and column where it first stands, and how often it
// does.
std::vector<std::uint8_t> noteText(std::vector<std::uint8_t> text, const std::string& source, bool raw = false);

// The content of note file `path`, checked and turned by noteText. Throws
// UsageError when `path` is missing or not a regular file, IoError when it
// cannot be read.
std::vector<std::uint8_t> readNoteFile(const std::string& path, bool raw = false);

// The position in `members` of the member that `name` (UTF-8) names: its
// stored name, or its stored path and name ("SUB\A.TXT", "/" also taken for
// "\"), in either case; else, where no stored name is one, the path of its
// file below the folder given ("Sub/Read me.txt", "\" also taken for "/"),
// or that path's last part alone, case counting. A bare name that more than
// one member has is ambiguous.
// Throws UsageError for an unknown or ambiguous name; the message names
// `option` and the members in question.
std::size_t findMember(const std::vector<MemberExtras>& members, const std::string& name,
                       const std::string& option);

// The trailer records, in ascending memberIndex: each of `archiveNotes` for
// the archive as a whole (index 0), then for the k-th member (index k) its
// notes and then, when it has one, its stored path. The archive writer ends
// them with FEh 00h.
std::vector<TrailerSpec> trailerRecords(const std::vector<std::vector<std::uint8_t>>& archiveNotes,
                                        const std::vector<MemberExtras>& members);

}  // namespace sfx::tool
