// The self-extractor images that the build generates and links into the
// sfxtool program alone (never into a library), so a lone copy of the tool can
// still make self-extracting files: one for each system it can make them for.
// An image the build did not make has size 0.
#pragma once

#include <cstddef>

namespace sfx::tool {

extern const unsigned char kEmbeddedLinuxStub[];
extern const std::size_t kEmbeddedLinuxStubSize;
extern const unsigned char kEmbeddedWindowsStub[];
extern const std::size_t kEmbeddedWindowsStubSize;

}  // namespace sfx::tool
