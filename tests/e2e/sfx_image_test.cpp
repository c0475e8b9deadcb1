// The self-extractor image itself, as it ships: its size, that it needs
// nothing from the system it runs on, and that it behaves the same whatever
// C library it was built on where those libraries differ (local time, the
// terminal's character set).
#include <gtest/gtest.h>
#include <elf.h>

#include <cstring>

#include "e2e/sfx_helpers.h"
#include "support/local_time.h"
#include "support/terminal_process.h"

namespace sfx::test {
namespace {

using tool::storedMember;
using tool::writeArchive;

// Which image the build made: "musl", "glibc" (static) or "dynamic" (the
// sanitizer builds).
const std::string kImageKind = SFX_IMAGE_KIND;

// The program header types of an x86-64 ELF file.
std::vector<std::uint32_t> segmentTypes(const std::string& image) {
  std::vector<std::uint32_t> types;
  Elf64_Ehdr header;
  if (image.size() < sizeof header) return types;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return types;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t at = header.e_phoff + i * header.e_phentsize;
    Elf64_Phdr segment;
    if (at + sizeof segment > image.size()) break;
    std::memcpy(&segment, image.data() + at, sizeof segment);
    types.push_back(segment.p_type);
  }
  return types;
}

TEST(SfxImage, LinksAgainstNothing) {
  if (kImageKind == "dynamic") GTEST_SKIP() << "sanitizer builds link the image dynamically";
  const std::vector<std::uint32_t> types = segmentTypes(readFile(SFX_BIN));
  ASSERT_FALSE(types.empty()) << "not an ELF image";
  for (std::uint32_t type : types) {
    EXPECT_NE(type, static_cast<std::uint32_t>(PT_INTERP)) << "the image names a program loader";
    EXPECT_NE(type, static_cast<std::uint32_t>(PT_DYNAMIC)) << "the image has dynamic links";
  }
  const ProcessResult ldd = runProcess({"/usr/bin/ldd", SFX_BIN}, "/");
  EXPECT_NE((ldd.out + ldd.err).find("not a dynamic executable"), std::string::npos) << ldd.out << ldd.err;
}

TEST(SfxImage, MuslImageFitsIn64KB) {
  if (kImageKind != "musl") GTEST_SKIP() << "the " << kImageKind << " image has no size limit";
  const std::size_t size = readFile(SFX_BIN).size();
  EXPECT_LE(size, 65536u) << "every self-extracting file carries this image";
}

TEST(SfxImage, DatesAreLocalTimeOfTheZoneInTZ) {
  struct Stamp {
    const char* name;
    std::uint16_t date, time;
    std::time_t utc;  // the moment meant, seconds since 1970
  };
  // Central European time, written out so that no zone files are needed; the
  // clock changes at 01:00 UTC.
  const Stamp stamps[] = {
      {"WINTER.TXT", dosDate(2025, 1, 2), dosTime(13, 14, 30), 1735820070},  // 12:14:30 UTC
      {"SUMMER.TXT", dosDate(2025, 7, 1), dosTime(12, 0, 0), 1751364000},    // 10:00 UTC
      {"SKIPPED.TXT", dosDate(2025, 3, 30), dosTime(2, 30, 0), 1743298200},  // read as 03:30, 01:30 UTC
      {"TWICE.TXT", dosDate(2025, 10, 26), dosTime(2, 30, 0), 1761438600},   // the first, 00:30 UTC
  };
  std::vector<tool::MemberSpec> members;
  for (const Stamp& s : stamps) members.push_back(storedMember(s.name, bytesOfText(s.name), s.date, s.time));
  SfxFixture f(writeArchive(members));
  ZoneForTest zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const ProcessResult r = f.run({"out"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  for (const Stamp& s : stamps) EXPECT_EQ(modificationTime(f / "out" + "/" + s.name), s.utc) << s.name;
}

TEST(SfxImage, TerminalSeesTheBarInItsCharacterSet) {
  // A Windows program draws on a console, which wine renders in the
  // terminal's character set (windows_console_test.cpp).
  if (programsAreWindows()) GTEST_SKIP() << "the Linux image's rule; Windows has a console of its own";
  const std::string bytes = goodLine("out\\A.TXT");
  std::string utf8;
  for (char c : bytes) {
    if (c == '\xB0') {
      utf8 += "\u2591";
    } else if (c == '\xDB') {
      utf8 += "\u2588";
    } else {
      utf8 += c;
    }
  }
  struct Case {
    std::vector<std::string> environment;
    const std::string& expected;
  };
  const Case cases[] = {
      {{}, bytes},  // no locale named: the C locale
      {{"LANG=C.UTF-8"}, utf8},
      {{"LANG=en_US.UTF-8"}, utf8},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, bytes},
      {{"LANG=de_DE.ISO-8859-1"}, bytes},
  };
  for (const Case& c : cases) {
    SfxFixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}));
    TerminalProcess program({f / "TEST.EXE", "out"}, f.path(), c.environment);
    const int exitCode = program.wait();
    std::string environment;
    for (const std::string& e : c.environment) environment += e + " ";
    EXPECT_EQ(exitCode, 0) << environment;
    EXPECT_EQ(program.shown(), c.expected) << environment;
  }
}

}  // namespace
}  // namespace sfx::test
