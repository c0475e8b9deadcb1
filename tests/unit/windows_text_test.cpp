// The Windows layer's rules for text, paths, names and error codes, apart
// from the system: the byte form of paths, the command tail of a command
// line, the names refused for output, the console's characters.
#include "platform/windows_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace sfx::windows {
namespace {

std::string bytesOf(const std::u16string& text) {
  char out[512];
  const std::ptrdiff_t n = bytesFromWide(text.data(), text.size(), out, sizeof out);
  // A negative result must be caught before the cast, which would turn it into a huge length. The
  // text in its place makes the comparison fail readably.
  return n < 0 ? "(does not fit)" : std::string(out, static_cast<std::size_t>(n));
}

std::u16string wideOf(const std::string& bytes) {
  char16_t out[512];
  // The capacity counts char16_t units and not bytes, so sizeof out would claim twice the room
  // there is.
  const std::ptrdiff_t n = wideFromBytes(bytes.c_str(), out, 512);
  return n < 0 ? u"(does not fit)" : std::u16string(out, static_cast<std::size_t>(n));
}

TEST(WindowsText, CodePage437BothWays) {
  EXPECT_EQ(charOfByte('A'), u'A');
  // Control bytes keep their control meaning instead of the picture the code page has for them;
  // the bar further down needs its backspaces.
  EXPECT_EQ(charOfByte(0x08), u'\b');
  EXPECT_EQ(charOfByte(0xB0), u'\u2591');  // the bar's empty cell
  EXPECT_EQ(charOfByte(0xDB), u'\u2588');  // and its full one
  EXPECT_EQ(charOfByte(0x81), u'\u00FC');
  // The round trip works only if all 256 bytes map to different characters. The result is an int,
  // so that -1 for "not in the code page" cannot be confused with byte FFh.
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(byteOfChar(charOfByte(static_cast<std::uint8_t>(byte))), byte);
  EXPECT_EQ(byteOfChar(u'\u674E'), -1);
  EXPECT_EQ(byteOfChar(u'\u00B9'), -1);  // superscript one is not in the code page
}

TEST(WindowsText, PathsInTheirByteForm) {
  struct Case {
    std::u16string wide;
    std::string bytes;
  };
  const Case cases[] = {
      {u"C:\\OUT\\A.TXT", "C:\\OUT\\A.TXT"},
      {u"D:\\M\u00FCller\\\u00C9T\u00C9", "D:\\M\x81ller\\\x90T\x90"},
      {u"C:\\Users\\\u674E\\out", "C:\\Users\\<674E>\\out"},
      {u"\U0001F600.txt", "<1F600>.txt"},  // beyond the first plane: one escape for the pair
      {u"\u00B9", "<00B9>"},
      {u"x\xD800y", "x<D800>y"},  // a lone surrogate, as NTFS allows, comes back the same
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bytesOf(c.wide), c.bytes);
    EXPECT_EQ(wideOf(c.bytes), c.wide) << c.bytes;
  }
}

TEST(WindowsText, OnlyOurEscapesAreTurnedBack) {
  // A character the code page has is never escaped, so "<0041>" is text; so
  // are spellings that are too short, too long, lower-case or unclosed.
  for (const char* text : {"<0041>", "<005C>", "<002E>", "<00FC>", "<674>", "<0674E>", "<674e>", "<674E", "<>",
                           "<110000>", "<00674E>"}) {
    // The inputs are plain ASCII, so widening them character by character gives the text that must
    // come back untouched. <00FC>, for instance, is byte 81h in the code page, and <110000> lies
    // beyond the last code point.
    std::u16string expected;
    for (const char* p = text; *p != '\0'; ++p) expected += static_cast<char16_t>(*p);
    EXPECT_EQ(wideOf(text), expected) << text;
  }
  // The highest code point there is still counts as an escape and becomes a surrogate pair.
  EXPECT_EQ(wideOf("<10FFFF>"), u"\U0010FFFF");
}

TEST(WindowsText, SystemPathsInUtf8BothWays) {
  // The lone surrogate must survive too, although strict UTF-8 has no form for it; replacing it
  // with U+FFFD on the way would change the path.
  const std::u16string texts[] = {u"C:\\OUT\\A.TXT", u"M\u00FCller", u"\u674E\\\u00E9", u"\U0001F600", u"x\xD800y", u""};
  for (const std::u16string& text : texts) {
    char utf8[64];
    const std::ptrdiff_t n = utf8FromWide(text.data(), text.size(), utf8, sizeof utf8);
    ASSERT_GE(n, 0);
    char16_t back[64];
    const std::ptrdiff_t m = wideFromUtf8(utf8, back, 64);
    ASSERT_GE(m, 0);
    EXPECT_EQ(std::u16string(back, static_cast<std::size_t>(m)), text);
  }
  char utf8[16];
  const std::u16string li = u"\u674E";
  // The count leaves out the NUL, but the NUL is written: the next line reads the buffer as a C
  // string.
  ASSERT_EQ(utf8FromWide(li.data(), 1, utf8, sizeof utf8), 3);
  EXPECT_EQ(std::string(utf8), "\xE6\x9D\x8E");
  // Bytes that start no valid sequence each stand for U+FFFD: a lone
  // continuation byte, an overlong '/', a sequence cut short.
  char16_t out[16];
  // The literal is split because b is a hex digit and would otherwise join the escape.
  ASSERT_EQ(wideFromUtf8("a\x80" "b", out, 16), 3);
  EXPECT_EQ(std::u16string(out, 3), u"a\uFFFDb");
  ASSERT_EQ(wideFromUtf8("\xC0\xAF", out, 16), 2);
  EXPECT_EQ(std::u16string(out, 2), u"\uFFFD\uFFFD");
  // E6 9D is U+674E from above without its last byte. It yields two characters, one for each stray
  // byte, and not one for the whole sequence.
  ASSERT_EQ(wideFromUtf8("\xE6\x9D", out, 16), 2);
  // Three characters and the NUL need four units, so nothing shorter is passed off as the full
  // text.
  EXPECT_EQ(wideFromUtf8("abc", out, 3), -1);
}

TEST(WindowsText, ArchiveNamesAreReadWithoutEscapes) {
  char16_t out[16];
  // With false as the last argument, angle brackets are ordinary text: the same six characters
  // that wideOf turns into one stay six. Code page bytes are still converted, as the next case
  // shows.
  ASSERT_EQ(wideFromBytes("<674E>", out, 16, false), 6);
  EXPECT_EQ(std::u16string(out, 6), u"<674E>");
  ASSERT_EQ(wideFromBytes("M\x81", out, 16, false), 2);
  EXPECT_EQ(std::u16string(out, 2), u"M\u00FC");
}

TEST(WindowsText, ConversionsThatDoNotFit) {
  char small[6];
  const std::u16string five = u"ABCDE";
  // Five characters and the NUL fill the six bytes exactly; one byte less must fail instead of
  // cutting the text.
  EXPECT_EQ(bytesFromWide(five.data(), 5, small, 6), 5);
  EXPECT_EQ(bytesFromWide(five.data(), 5, small, 5), -1);
  const std::u16string han = u"\u674E";
  EXPECT_EQ(bytesFromWide(han.data(), 1, small, 6), -1);  // six bytes and the NUL
  char16_t wide[3];
  EXPECT_EQ(wideFromBytes("AB", wide, 3), 2);
  EXPECT_EQ(wideFromBytes("ABC", wide, 3), -1);
}

TEST(WindowsText, CommandTailBehindTheProgramName) {
  struct Case {
    std::u16string line;
    std::u16string tail;
  };
  // The tail keeps the blank or tab that ends an unquoted name. A quoted name ends at its closing
  // quote, even with no blank behind it, and an unclosed quote takes the whole line, leaving an
  // empty tail.
  const Case cases[] = {
      {u"SETUP.EXE /W/P C:\\OUT", u" /W/P C:\\OUT"},
      {u"\"C:\\Program Files\\SETUP.EXE\" /WX", u" /WX"},
      {u"\"C:\\My Files\\SETUP.EXE\"C:\\OUT", u"C:\\OUT"},
      {u"SETUP.EXE\t/N", u"\t/N"},
      {u"SETUP.EXE", u""},
      {u"\"unclosed quote", u""},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(std::u16string(commandTailOf(c.line.c_str())), c.tail);
}

TEST(WindowsText, NamesRefusedForOutput) {
  const char16_t* refused[] = {
      u"out\\CON",       u"out\\con.txt",     u"out\\PRN",          u"out\\AUX.DAT",   u"out\\NUL",
      u"out\\nul.tar.gz", u"out\\COM1",       u"out\\com9.log",     u"out\\LPT1",      u"out\\LPT9.TXT",
      u"out\\COM\u00B9",  u"out\\lpt\u00B2.x", u"out\\COM\u00B3",   u"out\\CONIN$",    u"out\\CONOUT$",
      u"out\\CON .TXT",   u"out\\A.",         u"out\\A ",           u"out\\A.TXT:zone", u"C:\\CON\\A.TXT",
      u"out\\SUB.\\A.TXT", u"\\\\.\\PhysicalDrive0", u"\\\\?\\C:\\out\\NUL",
      u"out\\A\x01.TXT",  u"out\\A*.TXT",    u"out\\A?.TXT",     u"out\\<A>",       u"out\\A|B",
      u"out\\\"A\"",
  };
  for (const char16_t* path : refused) {
    EXPECT_TRUE(hasRefusedComponent(path, std::char_traits<char16_t>::length(path)))
        << bytesOf(std::u16string(path));
  }
  const char16_t* allowed[] = {
      u"out\\A.TXT", u"C:\\OUT\\A.TXT", u"C:A.TXT",        u"..\\out\\A.TXT", u".\\A.TXT",
      u"out\\COM10", u"out\\COM0",      u"out\\CONSOLE",   u"out\\NULL.TXT",  u"out\\LPT",
      u"\\\\server\\share\\A.TXT",      u"\\\\?\\C:\\out\\A.TXT", u"out\\.profile", u"C:\\",
  };
  for (const char16_t* path : allowed) {
    EXPECT_FALSE(hasRefusedComponent(path, std::char_traits<char16_t>::length(path)))
        << bytesOf(std::u16string(path));
  }
}

// Why a path is refused, for its first refused component, and where that is.
TEST(WindowsText, TheReasonForARefusalAndTheComponentItStrikes) {
  struct Case {
    const char16_t* path;
    NameRefusal why;
    std::size_t at, count;
  };
  // Place and count cover the whole component, extension included: "com1 .txt" starts at 4 and has
  // 9 characters. In the path with both A?.TXT and NUL, the first one decides. With no refusal the
  // result spans the whole path, 0 and 9.
  const Case cases[] = {
      {u"out\\CON", NameRefusal::Device, 4, 3},          {u"out\\com1 .txt\\A.TXT", NameRefusal::Device, 4, 9},
      {u"C:\\out\\TRAIL.", NameRefusal::DotOrBlankAtEnd, 7, 6}, {u"out\\A.TXT:s", NameRefusal::Stream, 4, 7},
      {u"out\\A?.TXT\\NUL", NameRefusal::Character, 4, 6}, {u"out\\A.TXT", NameRefusal::None, 0, 9},
  };
  for (const Case& c : cases) {
    // Starting at 99, a value that no row expects, shows that both outputs are set even when
    // nothing is refused.
    std::size_t at = 99, count = 99;
    const std::size_t length = std::char_traits<char16_t>::length(c.path);
    EXPECT_EQ(refusedComponentOf(c.path, length, at, count), c.why) << bytesOf(std::u16string(c.path));
    EXPECT_EQ(at, c.at) << bytesOf(std::u16string(c.path));
    EXPECT_EQ(count, c.count) << bytesOf(std::u16string(c.path));
  }
  // The base leaves out the extension and the blank before it, so 4 of the 9 characters remain to
  // compare with the device names.
  EXPECT_EQ(deviceBaseLength(u"com1 .txt", 9), 4u);
}

TEST(WindowsText, ErrorCodes) {
  struct Case {
    unsigned long windows;
    int dos;
  };
  // Several Windows codes share one DOS code: a file that already exists (183) and a sharing
  // violation (32) both become access denied. The last row holds codes with no closer match, among
  // them an exception code too large for a signed 32-bit number.
  const Case cases[] = {
      {2, dos::kFileNotFound},    {3, dos::kPathNotFound},     {4, dos::kTooManyOpenFiles},
      {5, dos::kAccessDenied},    {15, dos::kInvalidDrive},    {112, dos::kWriteFault},  // disk full
      {39, dos::kWriteFault},     {123, dos::kPathNotFound},   {206, dos::kPathNotFound},  // bad or long names
      {32, dos::kAccessDenied},   {183, dos::kAccessDenied},   {30, dos::kReadFault},
      {1, dos::kGeneralFailure},  {261, dos::kGeneralFailure}, {0xC0000005, dos::kGeneralFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(dosErrorFromWindows(c.windows), c.dos) << c.windows;
}

TEST(WindowsText, ConsoleShowsTheCharactersTheBytesStandFor) {
  // The two backspaces return over the empty cells, so that the full one overwrites the first.
  // They and the line end must reach the console as controls, not as code page pictures.
  const std::uint8_t bar[] = {' ', 0xB0, 0xB0, '\b', '\b', 0xDB, '\r', '\n', 0x81};
  char16_t out[sizeof bar];
  // Each byte gives one character, and the buffer has exactly that many units. There is no room
  // for a NUL, so the string below is built with an explicit length.
  ASSERT_EQ(consoleTextOf(bar, sizeof bar, out), sizeof bar);
  EXPECT_EQ(std::u16string(out, sizeof bar), u" \u2591\u2591\b\b\u2588\r\n\u00FC");
}

}  // namespace
}  // namespace sfx::windows
