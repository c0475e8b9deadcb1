#include "decoders/method10_decoder.h"

namespace sfx::method10 {

const MethodDecoder* decoder() { return nullptr; }

}  // namespace sfx::method10
