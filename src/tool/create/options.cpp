#include "tool/create/options.h"

#include "tool/errors.h"

namespace sfx::tool {

MethodChoice parseMethod(const std::string& text) {
  if (text == "auto") return MethodChoice::Auto;
  if (text == "2") return MethodChoice::Stored;
  if (text == "10") return MethodChoice::Method10;
  if (text == "11") return MethodChoice::Method11;
  throw UsageError("--method takes 2, 10, 11 or auto, not " + text);
}

MemberNoteSource parseMemberNote(const std::string& value) {
  const std::string::size_type eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
    throw UsageError("--member-note takes NAME=FILE, not " + value);
  }
  return {value.substr(0, eq), value.substr(eq + 1)};
}

}  // namespace sfx::tool
