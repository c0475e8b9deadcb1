/*
 * Checks how three locale settings are boiled down to one answer, whether text is UTF-8. The first
 * setting that is neither null nor empty decides alone, and its character set part, behind the
 * dot, is what counts.
 */
#include <gtest/gtest.h>

#include "platform/posix_text.h"

namespace sfx {
namespace {

// A null pointer stands for a variable that is not set, and "" for one set to nothing.
struct LocaleCase {
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
  bool utf8;
};

class LocaleNamesUtf8 : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleNamesUtf8, FromTheFirstValueSet) {
  const LocaleCase& c = GetParam();
  // Nulls are printed as "-", since streaming a null char pointer is undefined.
  EXPECT_EQ(posix::localeNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
      << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " " << (c.lang ? c.lang : "-");
}

// The spelling "utf8" counts and a modifier such as "@euro" is ignored, but near misses such as
// UTF-16 or a bare UTF do not pass.
INSTANTIATE_TEST_SUITE_P(
    Names, LocaleNamesUtf8,
    ::testing::Values(LocaleCase{nullptr, nullptr, nullptr, false},  // nothing set: the C locale
                      LocaleCase{nullptr, nullptr, "en_US.UTF-8", true},
                      LocaleCase{nullptr, nullptr, "C.utf8", true},
                      LocaleCase{nullptr, nullptr, "de_DE.UTF-8@euro", true},
                      LocaleCase{nullptr, nullptr, "C", false},
                      LocaleCase{nullptr, nullptr, "POSIX", false},
                      LocaleCase{nullptr, nullptr, "de_DE.ISO-8859-1", false},
                      LocaleCase{nullptr, nullptr, "en_US.UTF-16", false},
                      LocaleCase{nullptr, nullptr, "en_US.UTF", false},
                      LocaleCase{nullptr, nullptr, "UTF-8", false},  // no character set part
                      // LC_ALL wins over LC_CTYPE, which wins over LANG.
                      LocaleCase{"C", "en_US.UTF-8", "en_US.UTF-8", false},
                      LocaleCase{nullptr, "C", "en_US.UTF-8", false},
                      LocaleCase{nullptr, "en_US.UTF-8", "C", true},
                      // An empty value counts as not set.
                      LocaleCase{"", "", "en_US.UTF-8", true},
                      LocaleCase{"", nullptr, "", false}));

}  // namespace
}  // namespace sfx
