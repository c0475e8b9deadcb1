/*
 * Turns packing method numbers into listing labels and counts the characters of UTF-8 text.
 */
#include "tool/text/method_names.h"

namespace sfx::tool {

const char* methodName(std::uint8_t method) {
  switch (method) {
    case 2:
      return "stored";
    case 10:
      return "dict";
    case 11:
      return "slide";
    default:
      return nullptr;
  }
}

std::string methodLabel(std::uint8_t method) {
  const char* name = methodName(method);
  // The null test must come first, as a std::string cannot be built from nullptr.
  return std::to_string(method) + (name != nullptr ? std::string(" ") + name : std::string());
}

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Continuation bytes (10xxxxxx) are skipped.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace sfx::tool
