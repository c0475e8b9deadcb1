// The pieces of sfxtool list, test and extract that need no file: fields as
// text, escapes, the MZ image length, the destination word, the options.
#include <gtest/gtest.h>

#include <cstring>

#include "tool/errors.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/text.h"
#include "tool/text/method_names.h"

namespace sfx::tool {
namespace {

TEST(ToolInspectText, DosImageLength) {
  struct Case {
    std::uint16_t lastPage, pages;
    std::int64_t length;
  };
  const Case cases[] = {
      {211, 14, 6867},        // the self-extractor's own image
      {0, 2, 1024},           // 0: the last page is full
      {512, 2, 1024},         // a full count said outright
      {1, 1, 1},
      {0, 65535, 33553920},
      {0, 0, -1},             // no pages: no image
      {100, 0, -1},
      {513, 3, -1},           // a last page longer than a page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosImageLength(c.lastPage, c.pages), c.length) << c.lastPage << " " << c.pages;
  }
}

TEST(ToolInspectText, DosDateAndTime) {
  EXPECT_EQ(dosDateText(0x0021), "1980-01-01");
  EXPECT_EQ(dosDateText(0xFF9F), "2107-12-31");
  EXPECT_EQ(dosDateText(0x5A31), "2025-01-17");
  // Fields out of range are shown as stored, not carried over.
  EXPECT_EQ(dosDateText(0x0000), "1980-00-00");
  EXPECT_EQ(dosDateText(0x01FF), "1980-15-31");
  EXPECT_EQ(dosTimeText(0x0000), "00:00:00");
  EXPECT_EQ(dosTimeText(0xBF7D), "23:59:58");
  EXPECT_EQ(dosTimeText(0xFFFF), "31:63:62");
}

TEST(ToolInspectText, FieldsAsText) {
  EXPECT_EQ(crcText(0xBB3D), "BB3D");
  EXPECT_EQ(crcText(0x000A), "000A");
  EXPECT_STREQ(methodName(2), "stored");
  EXPECT_STREQ(methodName(10), "dict");
  EXPECT_STREQ(methodName(11), "slide");
  EXPECT_EQ(methodName(0), nullptr);
  EXPECT_EQ(methodLabel(2), "2 stored");
  EXPECT_EQ(methodLabel(10), "10 dict");
  EXPECT_EQ(methodLabel(11), "11 slide");
  EXPECT_EQ(methodLabel(5), "5");
  EXPECT_EQ(displayWidth("\xC3\x9C" "BER.TXT"), 8u);
  EXPECT_EQ(ratioText(50, 100), "50%");
  EXPECT_EQ(ratioText(1, 3), "33%");
  EXPECT_EQ(ratioText(2, 3), "67%");
  EXPECT_EQ(ratioText(300, 100), "300%");
  EXPECT_EQ(ratioText(0, 0), "-");
  EXPECT_EQ(ratioText(0xFFFFFFFFull * 4, 0xFFFFFFFFull * 2), "200%");

  MemberHeader h{};
  std::memcpy(h.name, "ABCDEFGH.TXT", 13);
  EXPECT_EQ(memberName(h), "ABCDEFGH.TXT");
  // A name field without its NUL stops at its 13 bytes.
  std::memset(h.name, 'Z', sizeof h.name);
  EXPECT_EQ(memberName(h), std::string(13, 'Z'));
}

TEST(ToolInspectText, DisplayTextMarksControlBytes) {
  struct Case {
    std::string bytes;
    bool multiline;
    std::string shown;
  };
  const Case cases[] = {
      {"plain A\\B", false, "plain A\\B"},
      {"tab\there", false, "tab\there"},
      {"esc\x1B[2J", false, "esc\\x1B[2J"},
      {std::string("nul\0x", 5), false, "nul\\x00x"},
      {"del\x7F", false, "del\\x7F"},
      {"a\r\nb", false, "a\\x0D\\x0Ab"},
      {"a\r\nb\nc\rd", true, "a\nb\nc\\x0Dd"},
      {"\x84\xDB\xFF", false, "\xC3\xA4\xE2\x96\x88\xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayText(c.bytes, c.multiline), c.shown) << c.bytes;
}

TEST(ToolInspectText, DisplayTextIsItsPlainFormForEveryByte) {
  // Each byte value alone, amid printable text, and beside a tab: the text
  // taken whole where it may be, byte by byte where it may not.
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    for (const std::string& text : {byte, "NAME" + byte + ".TXT", "\t" + byte + "~ "}) {
      EXPECT_EQ(displayText(text), displayTextPlain(text)) << b;
    }
  }
  EXPECT_EQ(displayText(""), "");
}

TEST(ToolInspectText, JsonStrings) {
  struct Case {
    std::string bytes;
    bool cp437;
    std::string json;
  };
  const Case cases[] = {
      {"", true, "\"\""},
      {"say \"hi\"", true, "\"say \\\"hi\\\"\""},
      {"A\\B\\", true, "\"A\\\\B\\\\\""},
      {"\r\n\t", true, "\"\\r\\n\\t\""},
      {std::string("\0\x01\x1F\x7F", 4), true, "\"\\u0000\\u0001\\u001F\\u007F\""},
      {"\x81", true, "\"\xC3\xBC\""},
      {"\xC3\xBC", false, "\"\xC3\xBC\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.bytes, c.cp437), c.json) << c.bytes;
}

TEST(ToolInspectText, DestinationWord) {
  EXPECT_EQ(destinationFor(""), "");
  EXPECT_EQ(destinationFor("out"), "out\\");
  EXPECT_EQ(destinationFor("out/"), "out/");
  EXPECT_EQ(destinationFor("out\\"), "out\\");
  EXPECT_EQ(destinationFor("C:"), "C:");
  EXPECT_EQ(destinationFor("/abs/path"), "/abs/path\\");
  EXPECT_THROW(destinationFor(std::string(kPathCapacity, 'd')), UsageError);
}

}  // namespace
}  // namespace sfx::tool
