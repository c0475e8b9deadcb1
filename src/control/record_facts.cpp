#include "control/record_facts.h"

#include <cstring>

#include "archive/extension_reader.h"
#include "control/console.h"
#include "platform/cp437.h"

namespace sfx {

namespace {

// The code point of the UTF-8 sequence at text[i], moving i behind it.
// False for a byte that starts no well-formed sequence (an overlong form, a
// surrogate, one past U+10FFFF, a sequence cut short).
bool nextCodePoint(std::string_view text, std::size_t& i, std::uint32_t& code) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t more = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    code = lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    code = lead & 0x1Fu, more = 1, least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    code = lead & 0x0Fu, more = 2, least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    code = lead & 0x07u, more = 3, least = 0x10000;
  } else {
    return false;
  }
  if (more > text.size() - i - 1) return false;
  for (std::size_t k = 1; k <= more; ++k) {
    const auto byte = static_cast<std::uint8_t>(text[i + k]);
    if ((byte & 0xC0) != 0x80) return false;
    code = (code << 6) | (byte & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
  i += more + 1;
  return true;
}

// A control character, of the C0 or the C1 set, or DEL: no name holds one.
bool isControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// The code page 437 byte for `code`, or 0 when that code page has none.
std::uint8_t cp437ByteOf(std::uint32_t code) {
  if (code < 0x80) return static_cast<std::uint8_t>(code);
  for (std::uint8_t k = 0; k < 128; ++k) {
    if (kCp437High[k] == code) return static_cast<std::uint8_t>(0x80 + k);
  }
  return 0;
}

// Says that a path from the records is not used, and why: `what` and the
// path as the console can show it.
void sayIgnored(RunState& run, const char* what, std::string_view path) {
  char shown[kRecordPathRoom];
  cp437FormOf(path, shown, sizeof shown);
  printText(run, what);
  printName(run, shown);
  printText(run, "\r\n");
}

// The default folder, when it is one below the destination, in the logic's
// form with a '\' behind it.
void takeDefaultFolder(RunState& run, std::string_view folder) {
  char* out = run.archiveRecords.defaultFolder;
  if (!recordPathBelow(folder, out, sizeof run.archiveRecords.defaultFolder - 1)) {
    out[0] = '\0';
    sayIgnored(run, "Default folder ignored: ", folder);
    return;
  }
  const std::size_t length = std::strlen(out);
  out[length] = '\\';
  out[length + 1] = '\0';
}

// Makes an empty folder of the sender's, and the folders on the way to it.
void makeEmptyFolder(RunState& run, std::string_view folder) {
  char below[kRecordBelowBytes];
  std::size_t length = std::strlen(run.archiveRecords.defaultFolder);
  std::memcpy(below, run.archiveRecords.defaultFolder, length + 1);
  if (!recordPathBelow(folder, below + length, sizeof below - length - 1)) {
    sayIgnored(run, "Empty folder ignored: ", folder);
    return;
  }
  length += std::strlen(below + length);
  below[length] = '\\';
  below[length + 1] = '\0';
  makeFoldersOf(run, {SystemPath(run.systemDestination), LogicPath(below, NameEncoding::Utf8)});
}

// Takes what one member record says into the member's facts; what an
// earlier record of the member said already stands.
void takeMemberFacts(MemberRecordFacts& into, const ExtensionRecord& record) {
  const MemberFacts facts = memberFacts(record);
  if (into.path[0] == '\0' && !facts.path.empty() && facts.path.size() < sizeof into.path) {
    std::memcpy(into.path, facts.path.data(), facts.path.size());
    into.path[facts.path.size()] = '\0';
  }
  if (into.hasMode == 0 && facts.hasMode) into.hasMode = 1, into.mode = facts.mode;
  if (into.hasModified == 0 && facts.hasModified) into.hasModified = 1, into.modified = facts.modified;
  if (into.pieces == 0 && facts.pieces != 0) into.pieces = facts.pieces, into.joinedSize = facts.joinedSize;
  if (into.hasDigest == 0 && facts.digest != nullptr) {
    into.hasDigest = 1;
    std::memcpy(into.digest, facts.digest, kDigestBytes);
  }
}

}  // namespace

bool recordPathBelow(std::string_view path, char* below, std::size_t room) {
  std::size_t out = 0;
  if (path.empty() || path[0] == '/') return false;
  for (std::size_t i = 0; i < path.size();) {
    // One component, up to the next '/'.
    std::size_t end = i;
    while (end < path.size() && path[end] != '/') {
      std::uint32_t code = 0;
      if (!nextCodePoint(path, end, code) || isControl(code) || code == ':' || code == '\\') return false;
    }
    const std::size_t length = end - i;
    if (length == 2 && path[i] == '.' && path[i + 1] == '.') return false;
    if (length != 0 && !(length == 1 && path[i] == '.')) {
      if (out + (out > 0 ? 1 : 0) + length >= room) return false;
      if (out > 0) below[out++] = '\\';
      std::memcpy(below + out, path.data() + i, length);
      out += length;
    }
    i = end + 1;
  }
  if (out == 0) return false;
  below[out] = '\0';
  return true;
}

bool cp437FormOf(std::string_view text, char* out, std::size_t room) {
  bool exact = true;
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n + 1 < room;) {
    std::uint32_t code = 0;
    std::uint8_t byte = 0;
    if (nextCodePoint(text, i, code)) {
      byte = cp437ByteOf(code);
    } else {
      ++i;
    }
    if (byte == 0) {
      byte = '?';
      exact = false;
    }
    out[n++] = static_cast<char>(byte);
    if (i < text.size() && n + 1 >= room) exact = false;
  }
  if (room > 0) out[n] = '\0';
  return exact && room > 0;
}

bool appendUtf8OfCp437(const char* text, char* out, std::size_t& length, std::size_t room) {
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    if (length + 4 > room) return false;
    if (byte >= 0x80) {
      length += encodeCp437AsUtf8(byte, reinterpret_cast<std::uint8_t*>(out) + length);
    } else {
      out[length++] = static_cast<char>(byte);
    }
  }
  out[length] = '\0';
  return true;
}

void makeFoldersOf(RunState& run, const MemberPath& path) {
  if (path.destination.text()[0] != '\0') run.sys.makeDirectory({path.destination, LogicPath("")});
  const char* below = path.below.text();
  char prefix[sizeof run.outputPath];
  for (std::size_t i = 0; below[i] != '\0' && i + 1 < sizeof prefix; ++i) {
    if (below[i] == '\\' && i > 0) {
      prefix[i] = '\0';
      run.sys.makeDirectory({path.destination, LogicPath(prefix, path.below.encoding())});
    }
    prefix[i] = below[i];
  }
}

void takeArchiveRecords(RunState& run) {
  ExtensionRecord record{};
  while (nextExtensionRecord(run, 0, record)) {
    if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Archive)) continue;
    const ArchiveFacts facts = archiveFacts(record);
    if (run.senderDefaults == 1) {
      if (facts.hasKeepFolders && facts.keepFolders) {
        run.archiveRecords.keepFolders = 1;
        run.flagP = 1;
      }
      if (!facts.defaultFolder.empty() && run.destination[0] == '\0' && run.archiveRecords.defaultFolder[0] == '\0') {
        takeDefaultFolder(run, facts.defaultFolder);
      }
    }
    // Empty folders are part of the tree of stored folders: without them
    // the members go side by side, and so do no folders.
    if (run.flagP != 1) continue;
    std::size_t offset = 0;
    std::string_view folder;
    while (nextEmptyFolder(record, offset, folder)) makeEmptyFolder(run, folder);
  }
}

void takeMemberRecords(RunState& run, std::uint16_t index) {
  // Only a record taken in sets anything here (`found` first): the facts
  // of a member without one are cleared already, with no kilobyte to wipe.
  if (run.memberRecords.found == 1) run.memberRecords = MemberRecordFacts{};
  if (index == 0 || index == kNoRecord) return;
  ExtensionRecord record{};
  while (nextExtensionRecord(run, index, record)) {
    if (record.kind != static_cast<std::uint8_t>(ExtensionKind::Member)) continue;
    run.memberRecords.found = 1;
    takeMemberFacts(run.memberRecords, record);
  }
}

}  // namespace sfx
