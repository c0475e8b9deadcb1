// Finding the archive in an MS-DOS executable, run as a process: a program
// with no member header behind its image holds no archive, and bytes passed
// over to find the first header are told.
#include <gtest/gtest.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "e2e/tool_helpers.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

// An MZ header that states an image of `imageLength` bytes, filler (no 1Ah
// in it) up to there, then `behind`.
std::string dosExecutable(std::uint32_t imageLength, const std::string& behind) {
  std::string file(imageLength, '\x90');
  file[0] = 'M';
  file[1] = 'Z';
  storeLe16(reinterpret_cast<std::uint8_t*>(file.data()) + 2, static_cast<std::uint16_t>(imageLength % 512));
  storeLe16(reinterpret_cast<std::uint8_t*>(file.data()) + 4, static_cast<std::uint16_t>((imageLength + 511) / 512));
  storeLe16(reinterpret_cast<std::uint8_t*>(file.data()) + 8, 4);  // header paragraphs
  return file + behind;
}

TEST(ToolLocate, AProgramWithNoMemberHeaderBehindItsImageHoldsNoArchive) {
  ToolWorkspace w;
  // A Windows program: its MZ header points at a "PE\0\0" header behind the
  // DOS image, and its sections hold bytes of every kind, an end marker's
  // two among them.
  std::string pe = dosExecutable(1168, "PE\0\0" + std::string(300, '\x4C') + "\x1A" + std::string(1, '\0') +
                                           std::string(400, '\x00'));
  storeLe32(reinterpret_cast<std::uint8_t*>(pe.data()) + 0x3C, 1168);
  writeFile(w / "PE.EXE", pe);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "PE.EXE"}, {"list", "PE.EXE", "--json"}, {"test", "PE.EXE"},
        {"extract", "PE.EXE", "-d", "out"}}) {
    const ProcessResult r = w.tool(args);
    EXPECT_EQ(r.exitCode, 2) << shown(args);
    EXPECT_EQ(r.out, "") << shown(args);
    EXPECT_EQ(r.err, "sfxtool: no archive found in PE.EXE\n") << shown(args);
  }
  EXPECT_FALSE(fileExists(w / "out"));
}

TEST(ToolLocate, BytesPassedOverToFindTheFirstHeaderAreTold) {
  ToolWorkspace w;
  // Two members behind a 512-byte image; the first one's marker byte is
  // damaged, so the archive is found only at the second: 29 + 70 bytes on.
  std::string archive = stringOf(writeArchive(
      {storedMember("LOST.TXT", bytesOfText(std::string(70, 'l'))), storedMember("KEPT.TXT", bytesOfText("kept"))}));
  archive[0] = '\0';
  writeFile(w / "OLD.EXE", dosExecutable(512, archive));
  const std::string warning = "sfxtool: warning: 99 bytes passed over at offset 512 to find the first member header\n";

  const ProcessResult test = w.tool({"test", "OLD.EXE"});
  EXPECT_EQ(test.exitCode, 0);
  EXPECT_EQ(test.out, "KEPT.TXT      OK\nTested 1 member: 1 OK.\n");
  EXPECT_EQ(test.err, warning);

  const ProcessResult list = w.tool({"list", "OLD.EXE"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
            "OLD.EXE: MS-DOS executable, image of 512 bytes, archive at offset 611");
  EXPECT_EQ(list.err, warning);

  const ProcessResult json = w.tool({"list", "OLD.EXE", "--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_NE(json.out.find("\"archiveOffset\": 611,\n  \"skippedBeforeArchive\": 99,\n"), std::string::npos)
      << json.out;
  EXPECT_EQ(json.err, warning);
}

}  // namespace
}  // namespace sfx::test
