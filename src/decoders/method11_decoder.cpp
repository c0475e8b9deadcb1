#include "decoders/method11_decoder.h"

namespace sfx::method11 {

const MethodDecoder* decoder() { return nullptr; }

}  // namespace sfx::method11
