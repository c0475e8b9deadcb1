// Method 11 decoder.
#pragma once

#include "decoders/method_decoder.h"

namespace sfx::method11 {

// The method-11 decoder, or nullptr while it is not built.
const MethodDecoder* decoder();

}  // namespace sfx::method11
