/*
 * Follows notes from the text a user gives to the bytes in an archive's trailer. noteText checks
 * the text and turns UTF-8 into code page 437, or keeps the bytes if the note is raw; readNoteFile
 * does the same for a file's content. findMember settles which member a note is meant for, and
 * trailerRecords lines up notes and stored folders as records for writeArchive to put behind the
 * end marker. Refusals are UsageErrors, and the tests look into their messages by way of
 * messageOf.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "archive/layout.h"
#include "support/test_support.h"
#include "tool/create/notes.h"
#include "tool/errors.h"

namespace sfx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Catches UsageError alone, so an exception of another kind leaves the function and fails the
// test. If f returns normally, the failure is recorded here and the caller gets an empty text.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const UsageError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no UsageError";
  return "";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(NoteText, RawNotesKeepAnyByteButNul) {
  // B0, DB and FF do not form valid UTF-8, so this passes just because the last argument asks for
  // raw bytes.
  const std::string text = "line\r\n\ttab \x1B[1m\xB0\xDB\xFF\b\x07\n";
  EXPECT_EQ(noteText(bytes(text), "x", true), bytes(text));
  EXPECT_EQ(noteText({}, "x", true), Bytes{});
}

TEST(NoteText, Utf8TextIsStoredInCodePage437) {
  // The two accented letters shrink from two bytes to one (82h and 8Bh) and the shade character
  // from three to one (B0h); tab, line ends and ESC stay as they are.
  EXPECT_EQ(noteText(bytes("Caf\xC3\xA9 na\xC3\xAFve \xE2\x96\x91\r\n\t\x1B[1m"), "x"),
            bytes("Caf\x82 na\x8Bve \xB0\r\n\t\x1B[1m"));
  struct Case {
    std::string text;
    std::vector<std::string> inMessage;
  };
  // Columns count characters from 1, bytes count from 0. In the first case the dash is in column
  // 6, though the two-byte letter before it would make it 7 by bytes; in the third, column 5 is
  // byte 4. The UTF-16 texts hold a zero byte as well, so their mark must be recognised before the
  // NUL is complained of.
  const Case cases[] = {
      {"Caf\xC3\xA9 \xE2\x80\x93 na\xC3\xAFve \xE2\x9C\x93",
       {"the note given with --note", "U+2013 (\xE2\x80\x93)", "line 1, column 6", "code page 437"}},
      {"ok\nstill ok\n\xF0\x9F\x98\x80", {"U+1F600", "line 3, column 1"}},
      {"old \xB0\xB1 art", {"not UTF-8", "line 1, column 5", "byte 4", "--raw-notes"}},
      // The place of a bad byte counts the byte-order mark passed over.
      {"\xEF\xBB\xBF" "ab\xFF", {"not UTF-8", "line 1, column 3", "byte 5"}},
      {std::string("\xFF\xFE" "a\0", 4), {"UTF-16", "save it as UTF-8"}},
      {std::string("\xFE\xFF\0" "a", 4), {"UTF-16"}},
  };
  for (const Case& c : cases) {
    const std::string what = messageOf([&] { noteText(bytes(c.text), "given with --note"); });
    for (const std::string& part : c.inMessage) EXPECT_TRUE(contains(what, part)) << part << " in " << what;
  }
}

TEST(NoteText, AByteOrderMarkIsPassedOverAndDecomposedLettersAreComposed) {
  struct Case {
    std::string text;
    std::string stored;
  };
  // Code page 437 has the finished letters but no combining accents; without composing first, "e"
  // and U+0301 would be refused although the letter can be stored.
  const Case cases[] = {
      {"\xEF\xBB\xBF" "Hello", "Hello"},
      {"\xEF\xBB\xBF", ""},
      {"Cafe\xCC\x81", "Caf\x82"},                        // e and U+0301: e-acute
      {"\xEF\xBB\xBF" "u\xCC\x88" "ber", "\x81" "ber"},   // u and U+0308: u-umlaut
      {"A\xCC\x8A n\xCC\x83 c\xCC\xA7", "\x8F \xA4 \x87"},  // ring, tilde, cedilla
      {"Caf\xC3\xA9\r\n\x1B[1m", "Caf\x82\r\n\x1B[1m"},    // composed already, controls kept
  };
  for (const Case& c : cases) EXPECT_EQ(noteText(bytes(c.text), "x"), bytes(c.stored)) << c.text;
  // Raw notes are the bytes as they are, a mark among them.
  EXPECT_EQ(noteText(bytes("\xEF\xBB\xBF" "e\xCC\x81"), "x", true), bytes("\xEF\xBB\xBF" "e\xCC\x81"));
}

TEST(NoteText, EveryCharacterCodePage437LacksIsNamedOnceWithItsFirstPlace) {
  const std::string what = messageOf([&] {
    noteText(bytes("\xE2\x9C\x93 ok \xE2\x80\x93\n\xE2\x9C\x93 e\xCC\xA7 \xEF\xBB\xBF\xE2\x9C\x93"), "n.txt");
  });
  // The 4 counts different characters, listed by first appearance: the check mark stands for three
  // of the six places. U+FEFF is in column 5 because the e and its cedilla, once composed, take a
  // single column.
  EXPECT_EQ(what,
            "the note n.txt holds 4 characters that code page 437 cannot show:\n"
            "  U+2713 (\xE2\x9C\x93) at line 1, column 1, 3 times in all\n"
            "  U+2013 (\xE2\x80\x93) at line 1, column 6\n"
            "  U+0229 (\xC8\xA9) at line 2, column 3\n"  // e with cedilla, composed first
            "  U+FEFF (\xEF\xBB\xBF) at line 2, column 5");  // a mark not at the start is a character
  std::string many;
  // Makes U+3041 to U+3059. The list stops after 20 of them: U+3054 is the twentieth and still
  // named, U+3055 is not, and 5 remain.
  for (char32_t c = 0x3041; c < 0x3041 + 25; ++c) {
    // Encodes each character as three bytes of UTF-8; U+3041 gives E3 81 81.
    many += static_cast<char>(0xE0 | (c >> 12));
    many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (c & 0x3F));
  }
  const std::string listed = messageOf([&] { noteText(bytes(many), "kana.txt"); });
  EXPECT_TRUE(contains(listed, "holds 25 characters")) << listed;
  EXPECT_TRUE(contains(listed, "U+3054")) << listed;
  EXPECT_FALSE(contains(listed, "U+3055")) << listed;
  EXPECT_TRUE(contains(listed, "\n  and 5 more")) << listed;
}

TEST(NoteText, ANulByteIsRefusedWithItsOffsetAndSource) {
  struct Case {
    std::string text;
    std::string offset;
  };
  // The lengths are spelled out because a string made from the literal alone would end at its
  // first NUL. With two NULs, the offset told is that of the first.
  const Case cases[] = {{std::string("\0", 1), "offset 0"},
                        {std::string("ab\0cd", 5), "offset 2"},
                        {std::string("abc\0", 4), "offset 3"},
                        {std::string("a\0\0", 3), "offset 1"}};
  for (const Case& c : cases) {
    const std::string what = messageOf([&] { noteText(bytes(c.text), "notes/readme.txt"); });
    EXPECT_TRUE(contains(what, "notes/readme.txt") && contains(what, "NUL") && contains(what, c.offset)) << what;
  }
}

TEST(NoteFile, IsReadWholeAndChecked) {
  test::TempDir dir;
  test::writeFile(dir / "good.txt", "Welcome.\r\nRead on.");
  test::writeFile(dir / "art.txt", "\xDB\xDB\xB0");
  // The same file passes as raw and is refused as text on the next line, so the flag must reach
  // the check.
  EXPECT_EQ(readNoteFile(dir / "art.txt", true), bytes("\xDB\xDB\xB0"));
  EXPECT_TRUE(contains(messageOf([&] { readNoteFile(dir / "art.txt"); }), "not UTF-8"));
  test::writeFile(dir / "nul.txt", std::string("before\0after", 12));
  EXPECT_EQ(readNoteFile(dir / "good.txt"), bytes("Welcome.\r\nRead on."));
  // "." is the temporary folder itself. A missing or unreadable note file has to be a UsageError
  // too, since messageOf lets no other kind through.
  for (const char* bad : {"nul.txt", "missing.txt", "."}) {
    const std::string what = messageOf([&] { readNoteFile(dir / bad); });
    EXPECT_TRUE(contains(what, dir / bad)) << what;
  }
}

// Each entry gives the stored folder with its closing '\\', the stored name, the notes and the
// path it was packed from, empty if there is none. The tests refer to members by position, so the
// order matters, and README.TXT and FILE~1.TXT occur twice to make bare names ambiguous.
std::vector<MemberExtras> sampleMembers() {
  return {{"", "README.TXT", {}, "ReadMe.txt"},      {"SUB\\", "README.TXT", {}, "Sub/Read me.txt"},
          {"SUB\\DEEP\\", "A.B", {}, "Sub/deep/a.b"}, {"", "SETUP.EXE", {}, ""},
          {"X\\", "FILE~1.TXT", {}, "x/file.text"},    {"Y\\", "FILE~1.TXT", {}, "y/file.text"}};
}

TEST(FindMember, ByNameOrByFolderAndNameInEitherCaseOrByTheFilesPath) {
  struct Case {
    std::string name;
    std::size_t at;
  };
  // Stored names match in either case and with either slash: "sub/readme.txt" is SUB\README.TXT,
  // member 1. A disk path may also be given by its last part, as in "Read me.txt", provided one
  // file alone has it. A leading "./" is passed over, which leads to member 0.
  const Case cases[] = {{"setup.exe", 3},        {"SETUP.EXE", 3},        {"a.b", 2},
                        {"sub\\deep\\a.b", 2},  {"SUB/DEEP/A.B", 2},     {"sub/readme.txt", 1},
                        {"Sub\\ReadMe.Txt", 1},  {"Sub/Read me.txt", 1},  {"Sub\\Read me.txt", 1},
                        {"Read me.txt", 1},      {"./ReadMe.txt", 0},     {"x/file.text", 4}};
  for (const Case& c : cases) EXPECT_EQ(findMember(sampleMembers(), c.name, "--member-note"), c.at) << c.name;
}

TEST(FindMember, UnknownOrAmbiguousNamesAreRefused) {
  const std::vector<MemberExtras> members = sampleMembers();
  struct Case {
    std::string name;
    std::vector<std::string> inMessage;
  };
  // "setup" fails because the extension belongs to the name. An ambiguous name is answered with
  // the candidates and an example of a fuller name that would do.
  const Case cases[] = {
      {"missing.txt", {"--member-note missing.txt=n", "no member", "missing.txt"}},
      {"setup", {"no member"}},
      {"sub\\setup.exe", {"no member"}},  // the right name in the wrong folder
      {"deep\\a.b", {"no member"}},       // folders count from the top
      {"\\setup.exe", {"no member"}},
      {"readme.txt", {"more than one member", "README.TXT SUB\\README.TXT", "as in SUB\\README.TXT"}},
      // A file's path: case counts, folders count from the top.
      {"sub/read me.txt", {"no member", "nor packed from"}},
      {"deep/a.b", {"no member"}},
      {"file.text", {"more than one file", "x/file.text, y/file.text", "as in x/file.text"}},
  };
  for (const Case& c : cases) {
    // The last argument is the option as the user typed it; it is quoted in the message, as the
    // first case checks.
    const std::string what = messageOf([&] { findMember(members, c.name, "--member-note " + c.name + "=n"); });
    for (const std::string& part : c.inMessage) EXPECT_TRUE(contains(what, part)) << c.name << ": " << what;
  }
}

TEST(TrailerRecords, ArchiveNotesThenEachMemberNotesThenPath) {
  const std::vector<MemberExtras> members = {
      {"", "A", {}, ""},
      {"SUB\\", "B", {bytes("b1"), bytes("b2")}, ""},
      {"", "C", {bytes("c")}, ""},
      {"X\\Y\\", "D", {}, ""},
  };
  const std::vector<TrailerSpec> records = trailerRecords({bytes("first"), bytes("")}, members);
  struct Expected {
    std::uint8_t type;
    std::uint16_t index;
    std::string data;
  };
  // Indexes start at 1, since 0 stands for the archive, so B is member 2. A yields no record but
  // still uses up number 1. An empty note gets a record all the same, and a path is written just
  // for members in a folder.
  const Expected expected[] = {{kRecordNote, 0, "first"}, {kRecordNote, 0, ""}, {kRecordNote, 2, "b1"},
                               {kRecordNote, 2, "b2"},    {kRecordPath, 2, "SUB\\"}, {kRecordNote, 3, "c"},
                               {kRecordPath, 4, "X\\Y\\"}};
  // Must hold before the loop, which uses the index of records in expected.
  ASSERT_EQ(records.size(), std::size(expected));
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].type, expected[i].type) << i;
    EXPECT_EQ(records[i].memberIndex, expected[i].index) << i;
    EXPECT_EQ(records[i].data, bytes(expected[i].data)) << i;
  }
  EXPECT_TRUE(trailerRecords({}, {{"", "A", {}}}).empty());
}

TEST(TrailerRecords, WrittenBehindTheEndMarkerAndClosedByFeZero) {
  const std::vector<TrailerSpec> records =
      trailerRecords({bytes("Hi")}, {{"S\\", "A", {bytes("n")}}});
  // A record names its member by position, so writeArchive must get the members in the order that
  // trailerRecords saw them.
  const Bytes archive = writeArchive({storedMember("A", bytes("x"))}, records);
  const Bytes expectedTail = {0x1A, 0x00,                                                  // end marker
                              0xFE, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 'H',  'i',  // archive note
                              0xFE, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 'n',        // member 1 note
                              0xFE, 0x02, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 'S',  '\\', // member 1 path
                              0xFE, 0x00};
  // The header's 29 bytes and the one byte of data come first, so the tail starts at offset 30.
  ASSERT_EQ(archive.size(), 29 + 1 + expectedTail.size());
  EXPECT_EQ(Bytes(archive.begin() + 30, archive.end()), expectedTail);
}

}  // namespace
}  // namespace sfx::tool
