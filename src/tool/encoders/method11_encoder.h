// Method 11 encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sfx::tool {

// Packs `size` bytes at `data` as one method-11 member stream.
// Throws std::runtime_error while the encoder is not built.
std::vector<std::uint8_t> encodeMethod11(const std::uint8_t* data, std::size_t size);

}  // namespace sfx::tool
