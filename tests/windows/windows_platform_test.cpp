// The Windows platform layer on the system itself.
#include <gtest/gtest.h>

#include "platform/windows_platform.h"

namespace sfx {
namespace {

TEST(WindowsPlatform, Placeholder) { EXPECT_TRUE(true); }

}  // namespace
}  // namespace sfx
