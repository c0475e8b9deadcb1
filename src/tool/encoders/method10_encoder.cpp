#include "tool/encoders/method10_encoder.h"

#include <stdexcept>

namespace sfx::tool {

std::vector<std::uint8_t> encodeMethod10(const std::uint8_t*, std::size_t) {
  throw std::runtime_error("method 10 is not supported by this build");
}

}  // namespace sfx::tool
