#include "tool/create/notes.h"

#include <algorithm>

#include "archive/layout.h"
#include "tool/errors.h"
#include "platform/host_files.h"
#include "tool/create/dos_names.h"
#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

constexpr std::uint64_t kMaxNoteBytes = 0xFFFFFFFFu;

std::string tooLong(const std::string& source) {
  return "the note " + source + " has 2^32 bytes or more; a note holds at most 4294967295";
}

// `name` in code page 437 and upper case, with "/" turned into "\".
std::string memberKey(const std::string& name) {
  std::string key = cp437FromUtf8(name).value_or(name);
  std::replace(key.begin(), key.end(), '/', '\\');
  for (char& c : key) c = cp437Upper(c);
  return key;
}

std::string lineAndColumn(const Cp437Failure& f) {
  return "line " + std::to_string(f.line) + ", column " + std::to_string(f.column);
}

std::vector<std::uint8_t> inCp437(const std::vector<std::uint8_t>& text, const std::string& source) {
  Cp437Failure failure{};
  const std::optional<std::string> converted =
      cp437FromUtf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &failure);
  if (converted) return std::vector<std::uint8_t>(converted->begin(), converted->end());
  if (!failure.validUtf8) {
    throw UsageError("the note " + source + " is not UTF-8 text (at " + lineAndColumn(failure) + ", byte " +
                     std::to_string(failure.offset) +
                     "); give --raw-notes to store it byte for byte, as for a note already in code page 437");
  }
  throw UsageError("the note " + source + " holds " + describeCodePoint(failure.codePoint) + " at " +
                   lineAndColumn(failure) + ", which code page 437 cannot show");
}

}  // namespace

std::vector<std::uint8_t> noteText(std::vector<std::uint8_t> text, const std::string& source, bool raw) {
  if (text.size() > kMaxNoteBytes) throw UsageError(tooLong(source));
  const auto nul = std::find(text.begin(), text.end(), std::uint8_t{0});
  if (nul != text.end()) {
    throw UsageError("the note " + source + " holds a NUL byte (at offset " +
                     std::to_string(nul - text.begin()) +
                     "); the self-extractor would stop showing the note there");
  }
  return raw ? text : inCp437(text, source);
}

std::vector<std::uint8_t> readNoteFile(const std::string& path, bool raw) {
  switch (pathKind(path)) {
    case PathKind::Missing:
      throw UsageError("cannot find note file " + path);
    case PathKind::Directory:
    case PathKind::Other:
      throw UsageError("note file " + path + " is not a file");
    case PathKind::Regular:
      break;
  }
  // Checked before reading so that a huge file is not read in vain.
  if (fileSize(path) > kMaxNoteBytes) throw UsageError(tooLong(path));
  return noteText(readWholeFile(path), path, raw);
}

std::size_t findMember(const std::vector<MemberExtras>& members, const std::string& name,
                       const std::string& option) {
  const std::string key = memberKey(name);
  const bool withPath = key.find('\\') != std::string::npos;
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const MemberExtras& m = members[i];
    if ((withPath ? m.storedPath + m.name : m.name) == key) matches.push_back(i);
  }
  if (matches.empty()) throw UsageError(option + ": no member is stored as " + name);
  if (matches.size() > 1) {
    // Names are unique per folder, so at most one of them is at the top and
    // another can serve as the example.
    std::string which, example;
    for (std::size_t i : matches) {
      which += " " + members[i].storedPath + members[i].name;
      if (example.empty() && !members[i].storedPath.empty()) example = members[i].storedPath + members[i].name;
    }
    throw UsageError(option + ": " + name + " names more than one member (" + which.substr(1) +
                     "); name it with its folder, as in " + example);
  }
  return matches[0];
}

std::vector<TrailerSpec> trailerRecords(const std::vector<std::vector<std::uint8_t>>& archiveNotes,
                                        const std::vector<MemberExtras>& members) {
  std::vector<TrailerSpec> records;
  for (const std::vector<std::uint8_t>& text : archiveNotes) records.push_back({kRecordNote, 0, text});
  // The caller keeps to 65,534 members, so every index fits below FFFFh.
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto index = static_cast<std::uint16_t>(i + 1);
    for (const std::vector<std::uint8_t>& text : members[i].notes) records.push_back({kRecordNote, index, text});
    const std::string& path = members[i].storedPath;
    if (!path.empty()) records.push_back({kRecordPath, index, std::vector<std::uint8_t>(path.begin(), path.end())});
  }
  return records;
}

}  // namespace sfx::tool
