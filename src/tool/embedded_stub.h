// The self-extractor image that the build generates and links into the
// sfxtool program alone (never into a library), so a lone copy of the tool can
// still make self-extracting files.
#pragma once

#include <cstddef>

namespace sfx::tool {

extern const unsigned char kEmbeddedStub[];
extern const std::size_t kEmbeddedStubSize;

}  // namespace sfx::tool
