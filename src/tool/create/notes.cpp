#include "tool/create/notes.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "archive/layout.h"
#include "tool/errors.h"
#include "platform/host_files.h"
#include "platform/host_text.h"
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

std::string lineAndColumn(std::size_t line, std::size_t column) {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where one character stands in a text, and the walk that finds it.
struct Place {
  std::size_t offset = 0;
  std::size_t line = 1;
  std::size_t column = 1;  // in characters
};

template <typename Visit>
void walkCharacters(std::string_view text, Visit&& visit) {
  Place at;
  while (at.offset < text.size()) {
    const Utf8Char c = utf8CharAt(text, at.offset);
    if (!visit(c, at)) return;
    at.offset += c.length;
    if (c.codePoint == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
}

// A character code page 437 lacks: where it first stands, and how often.
struct Unshown {
  char32_t codePoint;
  Place first;
  std::size_t times;
};

// The characters that are listed by name; more are counted.
constexpr std::size_t kMostListed = 20;

std::string unshownMessage(const std::string& source, const std::vector<Unshown>& unshown) {
  std::string out = "the note " + source + " holds " + std::to_string(unshown.size()) +
                    (unshown.size() == 1 ? " character" : " characters") + " that code page 437 cannot show:";
  for (std::size_t i = 0; i < unshown.size() && i < kMostListed; ++i) {
    const Unshown& u = unshown[i];
    out += "\n  " + describeCodePoint(u.codePoint) + " at " + lineAndColumn(u.first.line, u.first.column);
    if (u.times > 1) out += ", " + std::to_string(u.times) + " times in all";
  }
  if (unshown.size() > kMostListed) out += "\n  and " + std::to_string(unshown.size() - kMostListed) + " more";
  return out;
}

// `text` composed, a line at a time where it is too long to be composed
// whole. A line break ends every composition, so the pieces compose as the
// whole would.
std::string composedNote(std::string_view text, const std::string& source) {
  std::string out;
  while (!text.empty()) {
    std::size_t piece = text.size();
    if (piece >= kLongestComposedText) {
      piece = text.rfind('\n', kLongestComposedText - 1);
      if (piece == std::string_view::npos) {
        throw UsageError("the note " + source + " has a line of " + std::to_string(kLongestComposedText) +
                         " bytes or more; give --raw-notes to store it byte for byte");
      }
      ++piece;
    }
    out += composedText(std::string(text.substr(0, piece)));
    text.remove_prefix(piece);
  }
  return out;
}

// UTF-8 `text` in code page 437: passed over a byte-order mark at its
// start, and composed, so that a letter written as a letter and a combining
// mark finds the character code page 437 has for it. Every character code
// page 437 lacks is named at once.
std::vector<std::uint8_t> inCp437(const std::vector<std::uint8_t>& bytes, const std::string& source) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t mark = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  text.remove_prefix(mark);
  walkCharacters(text, [&](const Utf8Char& c, const Place& at) {
    if (c.valid) return true;
    throw UsageError("the note " + source + " is not UTF-8 text (at " + lineAndColumn(at.line, at.column) +
                     ", byte " + std::to_string(mark + at.offset) +
                     "); give --raw-notes to store it byte for byte, as for a note already in code page 437");
  });
  const std::string composed = composedNote(text, source);
  std::vector<Unshown> unshown;
  std::map<char32_t, std::size_t> listed;  // code point -> its place in unshown
  std::vector<std::uint8_t> out;
  out.reserve(composed.size());
  walkCharacters(composed, [&](const Utf8Char& c, const Place& at) {
    const int byte = cp437ByteOf(c.codePoint);
    if (byte >= 0) {
      out.push_back(static_cast<std::uint8_t>(byte));
    } else if (const auto [it, added] = listed.try_emplace(c.codePoint, unshown.size()); added) {
      unshown.push_back({c.codePoint, at, 1});
    } else {
      ++unshown[it->second].times;
    }
    return true;
  });
  if (!unshown.empty()) throw UsageError(unshownMessage(source, unshown));
  return out;
}

}  // namespace

std::vector<std::uint8_t> noteText(std::vector<std::uint8_t> text, const std::string& source, bool raw) {
  if (text.size() > kMaxNoteBytes) throw UsageError(tooLong(source));
  // Told before the NUL bytes that UTF-16 is full of.
  const bool utf16 =
      text.size() >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF));
  if (utf16 && !raw) {
    throw UsageError("the note " + source + " is UTF-16 text (it begins with a UTF-16 byte-order mark); " +
                     "save it as UTF-8");
  }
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

namespace {

// The members whose file's path below the folder given `name` is, or, for
// a name without a folder, whose file `name` is.
std::vector<std::size_t> byLongPath(const std::vector<MemberExtras>& members, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (name.starts_with("./")) name.erase(0, 2);
  const bool withPath = name.find('/') != std::string::npos;
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::string& path = members[i].longPath;
    if (path.empty()) continue;
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if ((withPath ? path : last) == name) matches.push_back(i);
  }
  return matches;
}

}  // namespace

std::size_t findMember(const std::vector<MemberExtras>& members, const std::string& name,
                       const std::string& option) {
  const std::string key = memberKey(name);
  const bool withPath = key.find('\\') != std::string::npos;
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const MemberExtras& m = members[i];
    if ((withPath ? m.storedPath + m.name : m.name) == key) matches.push_back(i);
  }
  if (matches.empty()) {
    matches = byLongPath(members, name);
    if (matches.size() > 1) {
      std::string which;
      for (std::size_t i : matches) which += ", " + members[i].longPath;
      throw UsageError(option + ": " + name + " names more than one file (" + which.substr(2) +
                       "); name it with its folder, as in " + members[matches[0]].longPath);
    }
  }
  if (matches.empty()) {
    throw UsageError(option + ": no member is stored as " + name + ", nor packed from a file of that path");
  }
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
