// Selects a member's decoder by its method byte.
#include "decoders/method10_decoder.h"
#include "decoders/method11_decoder.h"
#include "decoders/method_decoder.h"

namespace sfx {

const MethodDecoder* decoderForMethod(std::uint8_t method) {
  switch (method) {
    case 10:
      return method10::decoder();
    case 11:
      return method11::decoder();
    default:
      return nullptr;
  }
}

}  // namespace sfx
