#include "tool/create/dos_names.h"

#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

bool isDosNameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return byte != 0xFF;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool isNamePart(std::string_view part, std::size_t maxLength) {
  if (part.empty() || part.size() > maxLength) return false;
  for (char c : part) {
    if (!isDosNameChar(c)) return false;
  }
  return true;
}

std::string cp437UpperCased(std::string s) {
  for (char& c : s) c = cp437Upper(c);
  return s;
}

// One character of a disk name as a short name holds it: upper case, or
// '_' when an 8.3 name cannot hold it.
char shortNameChar(const Utf8Char& c) {
  const int byte = c.valid ? cp437ByteOf(c.codePoint) : -1;
  if (byte < 0 || byte == '.' || !isDosNameChar(static_cast<char>(byte))) return '_';
  return cp437Upper(static_cast<char>(byte));
}

}  // namespace

bool isDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return isNamePart(name, 8);
  return isNamePart(name.substr(0, dot), 8) && isNamePart(name.substr(dot + 1), 3);
}

std::optional<std::string> storedNameFor(std::string_view diskName) {
  std::optional<std::string> cp437 = cp437FromUtf8(diskName);
  if (!cp437 || !isDosName(*cp437)) return std::nullopt;
  return cp437UpperCased(std::move(*cp437));
}

ShortNameBasis shortNameBasis(std::string_view diskName) {
  // The dots and blanks a name starts with go (".profile"); the extension
  // is what follows the last dot of the rest.
  std::string_view name = diskName;
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  const std::size_t lastDot = name.rfind('.');
  ShortNameBasis basis;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char c = utf8CharAt(name, at);
    const bool inExtension = lastDot != std::string_view::npos && at > lastDot;
    at += c.length;
    if (c.codePoint == ' ' || c.codePoint == '.') continue;
    std::string& part = inExtension ? basis.extension : basis.base;
    if (part.size() < (inExtension ? 3u : 8u)) part += shortNameChar(c);
  }
  // A name of dots and blanks alone ("...").
  if (basis.base.empty()) basis.base = "_";
  return basis;
}

std::string numberedName(const ShortNameBasis& basis, unsigned n) {
  const std::string tail = "~" + std::to_string(n);
  const std::size_t keep = tail.size() >= 8 ? 0 : 8 - tail.size();
  std::string name = basis.base.substr(0, keep) + tail;
  if (!basis.extension.empty()) name += "." + basis.extension;
  return name;
}

std::string upperCased(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace sfx::tool
