// Names from the archive on the disk: an archive's names and stored folders
// are code page 437, and both programs create them under their UTF-8 form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

TEST(DiskNames, CodePage437NamesAndFoldersAreCreatedInUtf8) {
  // "ÜBER.TXT" in "MÜNZEN\" and "CAFÉ" (9Ah is U-umlaut, 90h E-acute).
  const std::vector<std::uint8_t> archive =
      writeArchive({storedMember("\x9A" "BER.TXT", bytesOfText("u")), storedMember("CAF\x90", bytesOfText("c"))},
                   {{kRecordPath, 1, bytesOfText("M\x9ANZEN\\")}});
  const std::map<std::string, std::string> expected{{"M\xC3\x9CNZEN/\xC3\x9C" "BER.TXT", "u"},
                                                    {"CAF\xC3\x89", "c"}};
  SfxFixture f(archive);
  const ProcessResult sfx = f.run({"/P", "out"});
  EXPECT_EQ(sfx.exitCode, 0) << sfx.out;
  EXPECT_EQ(listTree(f / "out"), expected);
  // The console still prints the archive's bytes.
  EXPECT_NE(sfx.out.find("Expanding out\\M\x9ANZEN\\\x9A" "BER.TXT"), std::string::npos) << sfx.out;
  // A file there under that name is the one asked about.
  const ProcessResult again = f.run({"/P", "out"}, "nn");
  EXPECT_EQ(again.out, "out\\M\x9ANZEN\\\x9A" "BER.TXT exists.  Overwrite it? [Y/N]:n\r\n"
                       "out\\CAF\x90 exists.  Overwrite it? [Y/N]:n\r\n");

  const ProcessResult tool = runProcess({SFXTOOL_BIN, "extract", f / "TEST.EXE", "-d", "tool", "--paths"}, f.path());
  EXPECT_EQ(tool.exitCode, 0) << tool.err;
  EXPECT_EQ(tool.out, "Expanding tool/M\xC3\x9CNZEN/\xC3\x9C" "BER.TXT Finished.\nExpanding tool/CAF\xC3\x89 Finished.\n");
  EXPECT_EQ(listTree(f / "tool"), expected);
}

}  // namespace
}  // namespace sfx::test
