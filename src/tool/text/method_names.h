// The names of the packing methods, the same in every listing.
#pragma once

#include <cstdint>
#include <string>

namespace sfx::tool {

// "stored" for method 2, "dict" for method 10 (the adaptive dictionary code),
// "slide" for method 11 (the sliding-window code); nullptr for any other.
const char* methodName(std::uint8_t method);

// The number and the name: "2 stored", "10 dict", "11 slide"; the number
// alone for a method without a name.
std::string methodLabel(std::uint8_t method);

// The columns `text` (UTF-8) takes on a terminal: one per character.
std::size_t displayWidth(const std::string& text);

}  // namespace sfx::tool
