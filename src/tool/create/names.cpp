/*
 * Checks a file name against the 8.3 form byte by byte and, only once it passes, upper-cases it
 * into the member name; a name that fails throws instead of being altered.
 */
#include "tool/create/names.h"

#include "tool/errors.h"

namespace sfx::tool {

namespace {

bool isDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool isNamePart(std::string_view part, std::size_t maxLength) {
  // Refusing an empty part turns away "", ".TXT" and "A.".
  if (part.empty() || part.size() > maxLength) return false;
  for (char c : part) {
    if (!isDosNameChar(c)) return false;
  }
  return true;
}

}  // namespace

bool isDosName(std::string_view name) {
  // Splits at the first dot; as a dot is no name character, "A.B.C" fails on its second part,
  // "B.C".
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return isNamePart(name, 8);
  return isNamePart(name.substr(0, dot), 8) && isNamePart(name.substr(dot + 1), 3);
}

std::string upperCased(std::string s) {
  for (char& c : s) {
    // Compared by range, not with toupper, so the locale cannot change the result.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string memberNameFor(const std::string& fileName, const std::string& shownPath) {
  if (!isDosName(fileName)) {
    throw UsageError("cannot store " + shownPath + ": its name \"" + fileName +
                     "\" is not an 8.3 name (1-8 characters, optionally a dot and 1-3 more; "
                     "letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~)");
  }
  return upperCased(fileName);
}

}  // namespace sfx::tool
