#include "tool/encoders/method11_encoder.h"

#include <stdexcept>

namespace sfx::tool {

std::vector<std::uint8_t> encodeMethod11(const std::uint8_t*, std::size_t) {
  throw std::runtime_error("method 11 is not supported by this build");
}

}  // namespace sfx::tool
