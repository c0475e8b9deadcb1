// Method 10 decoder.
#pragma once

#include "decoders/method_decoder.h"

namespace sfx::method10 {

// The method-10 decoder, or nullptr while it is not built.
const MethodDecoder* decoder();

}  // namespace sfx::method10
