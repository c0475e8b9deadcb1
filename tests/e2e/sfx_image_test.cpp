// The self-extractor image itself, as it ships: its size, that it needs
// nothing from the system it runs on, and that it behaves the same whatever
// C library it was built on where those libraries differ (local time, the
// terminal's character set).
#include <gtest/gtest.h>
#include <elf.h>

#include <algorithm>
#include <cctype>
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

// A little-endian number of `bytes` bytes at `at` in `image`, 0 beyond its end.
std::uint32_t littleEndian(const std::string& image, std::size_t at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) {
    if (at + i >= image.size()) return 0;
    value = (value << 8) | static_cast<std::uint8_t>(image[at + i]);
  }
  return value;
}

// The names of the DLLs a 64-bit Windows image imports from, in lower case
// and sorted; empty when it is not such an image.
std::vector<std::string> importedLibraries(const std::string& image) {
  std::vector<std::string> names;
  const std::size_t pe = littleEndian(image, 0x3C, 4);
  if (image.compare(0, 2, "MZ") != 0 || pe + 4 > image.size() || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    return names;
  }
  const std::size_t optional = pe + 24;
  if (littleEndian(image, optional, 2) != 0x20B) return names;  // PE32+
  const std::uint32_t importTable = littleEndian(image, optional + 120, 4);  // data directory 1
  const std::size_t sections = optional + littleEndian(image, pe + 20, 2);
  const std::size_t sectionCount = littleEndian(image, pe + 6, 2);
  // Where in the file the address `rva` of the loaded image lies.
  auto fileOffset = [&](std::uint32_t rva) -> std::size_t {
    for (std::size_t i = 0; i < sectionCount; ++i) {
      const std::size_t header = sections + 40 * i;
      const std::uint32_t address = littleEndian(image, header + 12, 4);
      const std::uint32_t size = std::max(littleEndian(image, header + 8, 4), littleEndian(image, header + 16, 4));
      if (rva >= address && rva < address + size) return rva - address + littleEndian(image, header + 20, 4);
    }
    return image.size();
  };
  // One 20-byte record per DLL, its name at offset 12, up to one of zeros.
  for (std::size_t record = fileOffset(importTable); record + 20 <= image.size(); record += 20) {
    const std::uint32_t name = littleEndian(image, record + 12, 4);
    if (name == 0) break;
    const std::size_t at = fileOffset(name);
    if (at >= image.size()) break;
    std::string dll = image.substr(at, image.find('\0', at) - at);
    for (char& c : dll) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(dll);
  }
  std::sort(names.begin(), names.end());
  return names;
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

TEST(SfxImage, WindowsImageFitsIn64KBOnTheSystemsCLibraryAndKernel32) {
  if (!programsAreWindows()) GTEST_SKIP() << "the Windows image is tested with the Windows programs";
  // Built without the C++ runtime and the C runtime's startup code
  // (cmake/windows_image.cmake); where that cannot be, the Windows build
  // says why when it is configured, and the image is about 190 KB.
  const std::string image = readFile(sfxImage());
  EXPECT_LE(image.size(), 65536u) << "every self-extracting file carries this image";
  EXPECT_EQ(importedLibraries(image), (std::vector<std::string>{"kernel32.dll", "msvcrt.dll"}));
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
