#include "tool/inspect/discarding_platform.h"

namespace sfx::tool {

namespace {

// Handles of discarded outputs lie far above those of any real file.
constexpr Handle kDiscardHandle = 1 << 20;

}  // namespace

int DiscardingPlatform::createOutput(const MemberPath&, Handle& handle) {
  ++created_;
  handle = kDiscardHandle;
  return dos::kOk;
}

int DiscardingPlatform::write(Handle, const std::uint8_t*, std::uint32_t count, std::uint32_t& written) {
  discarded_ += count;
  written = count;
  return dos::kOk;
}

}  // namespace sfx::tool
