// What the page gets from the engine: the listing, the test and the
// expanded files, as JSON, over archives held in memory.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/collecting_sink.h"
#include "support/json_reader.h"
#include "support/test_support.h"
#include "support/trailer_records.h"
#include "tool/create/archive_writer.h"
#include "tool/encoders/method11_encoder.h"
#include "control/crc16.h"
#include "tool/inspect/catalog.h"
#include "tool/inspect/listing.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/text.h"
#include "tool/page/page_inspector.h"
#include "tool/records/extension_writer.h"

namespace sfx::tool {
namespace {

using test::bytesOf;
using test::CollectingSink;
using test::Json;
using test::parseJson;

// Compares an answer with the JSON it is to be, field by field.
void expectJson(const std::string& answer, const std::string& expected) {
  // A mismatch prints the difference jsonDifference found and, behind it, the whole raw answer,
  // since the difference alone doesn't show what surrounds the field.
  EXPECT_EQ(test::jsonDifference(parseJson(answer), parseJson(expected)), "") << answer;
}

// Keeps the calls in the order they came, as pairs of done and total, so that a test can compare
// each with the one before it.
class RecordingProgress final : public ProgressSink {
 public:
  void progress(std::uint32_t done, std::uint32_t total) override { calls.emplace_back(done, total); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;
};

// The source is a view of `bytes` held on this frame, so the listing has to be finished, and
// returned as a string of its own, before the function ends.
std::string listingOf(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  SpanSource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return pageListing({name, source});
}

// The name given is fixed at IN.EXE, which doesn't show in the answers compared here. `progress`
// may be null, and is for the callers that look at the answer alone.
std::string testOf(const std::vector<std::uint8_t>& bytes, ProgressSink* progress = nullptr) {
  SpanSource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return pageTest({"IN.EXE", source}, progress);
}

// Builds a member by hand where storedMember would give an uncompressed one. The name, date and
// time are plain fields of the spec; writeArchive lays out the header from them.
MemberSpec method11Member(const std::string& name, const std::vector<std::uint8_t>& data) {
  MemberSpec m;
  m.name = name;
  m.method = 11;
  m.packed = encodeMethod11(data.data(), data.size());
  // The CRC and the unpacked size are taken over the plain data, not over `packed`: the check is
  // made on what comes out of the decoder. A CRC of the packed bytes would make a sound member
  // read as a CRC mismatch.
  m.crc = crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  m.date = 0x1C6F;  // 1994-03-15
  m.time = 0x528F;  // 10:20:30
  return m;
}

// An MZ header that states an image of `length` bytes, the image padded out
// to it, and `archive` behind it.
std::vector<std::uint8_t> dosMade(std::uint32_t length, const std::vector<std::uint8_t>& archive) {
  // The header is written into the first six bytes of the image, so `length` must be at least 6.
  // The rest stays zero, and the archive starts at exactly offset `length`.
  std::vector<std::uint8_t> bytes(length, 0);
  // MZ counts 512-byte pages, the last one included even when partly filled, and the bytes used in
  // that last page. For 6867: (6867 + 511) / 512 = 14 pages and 6867 % 512 = 211, and 13 * 512 +
  // 211 gives 6867 again. A length that is a whole number of pages leaves `last` at 0, which MZ
  // reads as a full last page.
  const std::uint32_t pages = (length + 511) / 512;
  const std::uint32_t last = length % 512;
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[2] = static_cast<std::uint8_t>(last);
  bytes[3] = static_cast<std::uint8_t>(last >> 8);
  bytes[4] = static_cast<std::uint8_t>(pages);
  bytes[5] = static_cast<std::uint8_t>(pages >> 8);
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  return bytes;
}

// The trailer specs read as kind, member number, bytes: kind 1 is a note, kind 2 a folder, and
// member 0 stands for the archive itself. They are given out of member order, and each has to land
// on its own member.
TEST(PageInspector, ListsMembersNotesAndPathsAsText) {
  // A box corner (C9h) and a bell (07h) in the archive's note.
  const std::vector<std::uint8_t> archive = writeArchive(
      {storedMember("READ.ME", bytesOf("hello"), 0x1C6F, 0x528F), storedMember("EVIL.TXT", bytesOf("x"))},
      {{1, 0, {0xC9, 'O', 'l', 'd', '\r', '\n', 0x07, '<', 'b', '>'}},
       {2, 1, bytesOf("\\DOCS\\")},
       {1, 1, bytesOf("Read this first.")},
       {2, 2, bytesOf("..\\..\\ETC\\")}});
  // The corner comes out as U+2554, its code page 437 character, while CR, LF and the bell become
  // JSON escapes and the angle brackets stay as they are, so the text is not HTML-escaped at this
  // stage. `notesMissing` runs parallel to `notes`, one count per note, and both are empty for
  // member 2. Its header stands at 34: 29 bytes of header and 5 of data for READ.ME. Its folder is
  // shown as stored although it is refused, and a date of zero shows as 1980-00-00.
  expectJson(listingOf("OLD.ARC", archive),
             "{\"file\": \"OLD.ARC\", \"kind\": \"bare\", \"archiveOffset\": 0, \"skippedBeforeArchive\": 0, "
             "\"notes\": [\"\u2554Old\\r\\n\\u0007<b>\"], \"notesMissing\": [0], \"members\": ["
             "{\"index\": 1, \"name\": \"READ.ME\", \"method\": 2, \"methodName\": \"stored\", "
             "\"methodLabel\": \"2 stored\", \"packedSize\": 5, "
             "\"unpackedSize\": 5, \"ratio\": \"100%\", \"date\": \"1994-03-15\", \"time\": \"10:20:30\", "
             "\"crc\": \"" + crcText(crc16Update(0, 5, reinterpret_cast<const std::uint8_t*>("hello"))) +
             "\", \"path\": \"\\\\DOCS\\\\\", \"pathRefused\": false, \"longPath\": null, \"longPathRefused\": false, "
             "\"notes\": [\"Read this first.\"], \"notesMissing\": [0], \"headerOffset\": 0, \"skippedBytes\": 0}, "
             "{\"index\": 2, \"name\": \"EVIL.TXT\", \"method\": 2, \"methodName\": \"stored\", "
             "\"methodLabel\": \"2 stored\", \"packedSize\": 1, "
             "\"unpackedSize\": 1, \"ratio\": \"100%\", \"date\": \"1980-00-00\", \"time\": \"00:00:00\", "
             "\"crc\": \"" + crcText(crc16Update(0, 1, reinterpret_cast<const std::uint8_t*>("x"))) +
             "\", \"path\": \"..\\\\..\\\\ETC\\\\\", \"pathRefused\": true, \"longPath\": null, "
             "\"longPathRefused\": false, \"notes\": [], \"notesMissing\": [], "
             "\"headerOffset\": 34, \"skippedBytes\": 0}], "
             "\"totals\": {\"members\": 2, \"packedSize\": 6, \"unpackedSize\": 6, \"ratio\": \"100%\"}, "
             "\"endMarker\": true, \"unreachableRecords\": 0, \"warnings\": []}");
}

// The page's listing is what list --json writes as the walk goes, the same
// object field for field, with the warnings that list tells on standard
// error added; a note the file cuts short tells its missing bytes in both.
TEST(PageInspector, TheListingIsListsJsonWithItsWarnings) {
  // Each of the two members takes 30 bytes, a 29-byte header and one byte of data, which is why
  // offset 30 below is the start of the header of B.TXT. The note for B.TXT is the last record, so
  // cutting the end of the archive cuts that note.
  std::vector<std::uint8_t> archive =
      writeArchive({storedMember("A.TXT", bytesOf("a")), storedMember("B.TXT", bytesOf("b"))},
                   {{1, 0, bytesOf("Archive")}, {2, 1, bytesOf("SUB\\")}, {1, 2, bytesOf("cut here")}});
  archive.resize(archive.size() - 2 - 4);  // the closing FEh 00h and "here"
  archive.insert(archive.begin() + 30, {'?', '?', '?'});  // damage in front of B.TXT
  const Json page = parseJson(listingOf("CUT.ARC", archive));

  // The same bytes are walked a second time by the calls list uses. The platform gets the source
  // by address, so the source has to outlive it, and the file name in the options has to be the
  // one passed to the locating and the walking below.
  SpanSource source(archive.data(), static_cast<std::uint32_t>(archive.size()));
  MemoryPlatformOptions options;
  options.fileName = "CUT.ARC";
  options.source = &source;
  MemoryPlatform platform(options);
  const LocatedArchive where = locateArchiveOfSize(platform, "CUT.ARC", archive.size());
  std::ostringstream out;
  // The writer reports its warnings through the callback, apart from the JSON that goes to `out`.
  // The lambda holds `told` by reference, so the vector must stay in place for as long as the
  // writer is in use.
  std::vector<std::string> told;
  const std::unique_ptr<CatalogSink> writer =
      listingWriter(ListingFormat::Json, out, where, "CUT.ARC", [&told](const std::string& line) { told.push_back(line); });
  // The walk feeds the writer, and `out` is read while the writer still exists: the JSON has to be
  // complete when the walk returns, not when the writer is destroyed.
  walkCatalog(platform, "CUT.ARC", where, *writer);
  const Json list = parseJson(out.str());

  // The one key more is `warnings`. Were the page to gain another field of its own, the count
  // would fail here, before the loop, which goes through the keys of the list and would not notice
  // it.
  ASSERT_EQ(page.keys.size(), list.keys.size() + 1);
  for (std::size_t i = 0; i < list.keys.size(); ++i) {
    EXPECT_EQ(test::jsonDifference(page[list.keys[i]], list.items[i]), "") << list.keys[i];
  }
  // An assertion, not an expectation, because the loop below indexes both lists by the same
  // number.
  ASSERT_EQ(page["warnings"].items.size(), told.size());
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(page["warnings"].items[i].text, told[i]);
  // Two empty lists would agree as well; the damage put in above must have been told for the
  // comparison to mean anything.
  EXPECT_FALSE(told.empty());
  // "cut here" is recorded with 8 bytes and 4 of them are left in the file, so 4 are missing.
  EXPECT_EQ(test::jsonDifference(list["members"].items[1]["notesMissing"], parseJson("[4]")), "") << out.str();
  EXPECT_EQ(list["members"].items[0]["path"].text, "SUB\\");
}

// Covers three outcomes of locating an archive: found behind a DOS program, found with damage
// inside it, and refused with an error object in place of a listing.
TEST(PageInspector, TellsWhatKindOfFileItIs) {
  const std::vector<std::uint8_t> archive = writeArchive({storedMember("A.TXT", bytesOf("a"))});
  // The archive follows the image directly, so its offset equals the stated image length and
  // nothing is skipped in front of it.
  const Json dos = parseJson(listingOf("OLDDOS.EXE", dosMade(6867, archive)));
  EXPECT_EQ(dos["kind"].text, "dos-executable");
  EXPECT_EQ(dos["archiveOffset"].number, 6867);
  EXPECT_EQ(dos["imageLength"].number, 6867);
  EXPECT_EQ(dos["skippedBeforeArchive"].number, 0);

  // Damage in front of the second header is found and told.
  std::vector<std::uint8_t> damaged = writeArchive({storedMember("A.TXT", bytesOf("a")),
                                                    storedMember("B.TXT", bytesOf("b"))});
  // Offset 30 is the end of the first member, so the three bytes push the header of B.TXT along
  // and the walk has to search forward for it.
  damaged.insert(damaged.begin() + 30, {'?', '?', '?'});
  const std::string listing = listingOf("BROKEN.ARC", damaged);
  EXPECT_EQ(test::jsonDifference(parseJson(listing)["warnings"],
                                 parseJson("[\"damaged header: 3 bytes skipped before member 2 (B.TXT)\"]")),
            "")
      << listing;

  // The MZ case gives its length of 6 explicitly, as a plain literal would end at the first zero
  // byte. Its page count is 0, so no image length can be worked out from it. The name with angle
  // brackets comes back unchanged in the message.
  const struct {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string answer;
  } refused[] = {
      {"PIC.PNG", bytesOf("\x89PNG\r\n"),
       "{\"error\": \"PIC.PNG is not a self-extracting file: neither a program of ours, an MS-DOS executable nor an "
       "archive\"}"},
      {"EMPTY", {}, "{\"error\": \"EMPTY is empty\"}"},
      {"<b>.EXE", bytesOf(std::string("MZ\x10\0\0\0", 6)), "{\"error\": \"<b>.EXE: its MZ header states no image length\"}"},
  };
  // A refused file still gets a well-formed JSON answer, an object with `error` as its one field,
  // so the page can parse any of these in the same way.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    expectJson(listingOf(c.name, c.bytes), c.answer);
  }
}

// One archive holds a good, a damaged and an uncheckable member, to show that neither of the last
// two is mistaken for the other and that the test goes on past a damaged member.
TEST(PageInspector, TestChecksEveryMemberAndTellsProgress) {
  std::vector<std::uint8_t> data(300000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * i) >> 7);
  MemberSpec bad = storedMember("BAD.TXT", bytesOf("damaged"));
  // Flipping one bit of the recorded CRC leaves the data whole but makes it fail its check.
  bad.crc ^= 1;
  MemberSpec odd = storedMember("ODD.BIN", bytesOf("?"));
  // The method number is changed after the member is built, so the data is there but can't be
  // decoded. Such a member counts as not checked, not as damaged.
  odd.method = 7;
  RecordingProgress progress;
  const std::vector<std::uint8_t> archive = writeArchive({method11Member("BIG.DAT", data), bad, odd});
  expectJson(testOf(archive, &progress),
             "{\"members\": [{\"index\": 1, \"name\": \"BIG.DAT\", \"result\": \"OK\", \"status\": \"good\"}, "
             "{\"index\": 2, \"name\": \"BAD.TXT\", \"result\": \"CRC mismatch\", \"status\": \"damaged\"}, "
             "{\"index\": 3, \"name\": \"ODD.BIN\", \"result\": \"unsupported method 7\", \"status\": \"unchecked\"}], "
             "\"problems\": [], \"summary\": \"Tested 3 members: 1 OK, 1 CRC mismatch, 1 not checked.\", "
             "\"damaged\": true, \"readError\": false, \"archiveDigest\": null}");
  // Progress goes forward to the end of the file, a few times per member.
  ASSERT_GE(progress.calls.size(), 3u);
  // Equal neighbours are allowed, a step back is not. The total has to be the size of the whole
  // file in each call from the second on, not the size of the member being read.
  for (std::size_t i = 1; i < progress.calls.size(); ++i) {
    EXPECT_GE(progress.calls[i].first, progress.calls[i - 1].first);
    EXPECT_EQ(progress.calls[i].second, archive.size());
  }
  EXPECT_EQ(progress.calls.back().first, archive.size());

  // Damage in the structure makes the test fail, every member good or not.
  std::vector<std::uint8_t> cut = writeArchive({storedMember("A.TXT", bytesOf("a"))});
  // 30 bytes are exactly the header and data of A.TXT, so the member is complete and what is lost
  // is the end marker behind it.
  cut.resize(30);
  const std::string answer = testOf(cut);
  const Json tested = parseJson(answer);
  EXPECT_EQ(test::jsonDifference(tested["problems"], parseJson("[\"the archive ends without its end marker\"]")), "")
      << answer;
  EXPECT_EQ(tested["summary"].text, "Tested 1 member: 1 OK.");
  // `damaged` is true although the summary counts the one member as OK: a problem in the structure
  // is enough, and a caller must not judge the file by the summary alone.
  EXPECT_TRUE(tested["damaged"].boolean);
}

// Runs the same source through three extractions: the whole archive, one member, and a number no
// member has. The third argument picks the member, with 0 for all of them.
TEST(PageInspector, ExtractsAllMembersOrOneIntoTheSink) {
  std::vector<std::uint8_t> data(5000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 251);
  MemberSpec bad = storedMember("BAD.TXT", bytesOf("damaged"));
  bad.crc ^= 1;
  // The records name members 1 and 3. BAD.TXT has no folder, so its path in the answer is its bare
  // name.
  const std::vector<std::uint8_t> archive =
      writeArchive({method11Member("DATA.BIN", data), bad, storedMember("EVIL.TXT", bytesOf("e"))},
                   {{2, 1, bytesOf("\\SUB\\DEEP\\")}, {2, 3, bytesOf("..\\UP\\")}});
  SpanSource source(archive.data(), static_cast<std::uint32_t>(archive.size()));

  CollectingSink all;
  expectJson(pageExtract({"IN.EXE", source}, all, 0, nullptr),
             "{\"members\": [{\"index\": 1, \"name\": \"DATA.BIN\", \"result\": \"OK\", \"status\": \"good\", "
             "\"path\": \"SUB\\\\DEEP\\\\DATA.BIN\"}, "
             "{\"index\": 2, \"name\": \"BAD.TXT\", \"result\": \"CRC mismatch\", \"status\": \"damaged\", "
             "\"path\": \"BAD.TXT\"}, "
             "{\"index\": 3, \"name\": \"EVIL.TXT\", \"result\": \"folder refused\", \"status\": \"unchecked\", "
             "\"path\": null}], "
             "\"problems\": [], \"summary\": \"Expanded 3 members: 1 OK, 1 CRC mismatch, 1 not checked.\", "
             "\"damaged\": true, \"readError\": false, \"joined\": []}");
  // A stored folder that would lead out of the destination: the member is
  // not written at all.
  ASSERT_EQ(all.files.size(), 2u);
  // The stored folder begins with a backslash, which is dropped, so the path handed to the sink is
  // relative to the destination.
  EXPECT_EQ(all.files[0].path, "SUB\\DEEP\\DATA.BIN");
  EXPECT_EQ(all.files[0].bytes, test::stringOf(data));
  EXPECT_TRUE(all.files[0].kept);
  EXPECT_EQ(all.files[0].date, 0x1C6F);
  EXPECT_EQ(all.files[0].time, 0x528F);
  // The bytes of a damaged member do reach the sink, because the CRC is known only after the last
  // of them. A sink therefore has to be able to drop a file at its end, when it is told not to
  // keep it.
  EXPECT_EQ(all.files[1].bytes, "damaged");
  EXPECT_FALSE(all.files[1].kept);

  CollectingSink one;
  const std::string answer = pageExtract({"IN.EXE", source}, one, 1, nullptr);
  ASSERT_EQ(one.files.size(), 1u);
  EXPECT_EQ(one.files[0].path, "SUB\\DEEP\\DATA.BIN");
  EXPECT_EQ(one.files[0].bytes, test::stringOf(data));
  // The others are passed over unread, and the summary counts the one.
  const Json extracted = parseJson(answer);
  EXPECT_EQ(extracted["members"].items[0]["path"].text, "SUB\\DEEP\\DATA.BIN");
  // A member not asked for stays in the list under its own index with the status `unread`, so
  // positions in `members` are the same as in a full extraction.
  EXPECT_EQ(test::jsonDifference(extracted["members"].items[1],
                                 parseJson("{\"index\": 2, \"name\": \"BAD.TXT\", \"result\": \"not read\", "
                                           "\"status\": \"unread\", \"path\": null}")),
            "")
      << answer;
  EXPECT_EQ(extracted["summary"].text, "Expanded 1 member: 1 OK.");
  // BAD.TXT is still damaged in the archive, but it was not read, so it has no say in the result.
  EXPECT_FALSE(extracted["damaged"].boolean);

  // There are three members, so 4 matches none. The answer is still a list of members, not an
  // error, and the sink is not asked for a file.
  CollectingSink none;
  EXPECT_TRUE(parseJson(pageExtract({"IN.EXE", source}, none, 4, nullptr)).has("members"));
  EXPECT_TRUE(none.files.empty());
}

// Puts each stored folder or name through both the extraction and the listing.
TEST(PageInspector, StoredFoldersAndNamesAsExtractionTakesThem) {
  // A "." names the folder it stands in; a control character no name on the
  // disk may hold, in a folder or a name. The listing marks refused what
  // Save refuses.
  struct Case {
    std::string folder;  // the stored folder ("" for none)
    std::string name;
    const char* saved;   // the path the file is saved under, or nullptr
    const char* result;
    // This flag speaks of the folder alone. A refused name leaves it false, and the refusal then
    // shows in the result of the extraction.
    bool pathRefused;
  };
  // In "\.\.\A\.\" the leading backslash and the three dots fall away and A is left, giving
  // A\M.TXT. In ".\..\" the dot falls away but the ".." remains, which leads out of the
  // destination, so the member is refused.
  const Case cases[] = {
      {".\\A\\", "M.TXT", "A\\M.TXT", "OK", false},
      {"A\\.\\B\\", "M.TXT", "A\\B\\M.TXT", "OK", false},
      {".\\", "M.TXT", "M.TXT", "OK", false},
      {"\\.\\.\\A\\.\\", "M.TXT", "A\\M.TXT", "OK", false},
      {".\\..\\", "M.TXT", nullptr, "folder refused", true},
      {"\x1B[2J\\", "M.TXT", nullptr, "folder refused", true},
      {"A\\DEL\x7F\\", "M.TXT", nullptr, "folder refused", true},
      {"", "\x1B[2J.TXT", nullptr, "name refused", false},
      {"", "NL\nX.TXT", nullptr, "name refused", false},
      {"", "CR\r.TXT", nullptr, "name refused", false},
  };
  for (const Case& c : cases) {
    // PrintToString writes control characters as escapes, so an ESC or a CR in a case can't upset
    // the terminal that shows a failure.
    SCOPED_TRACE(testing::PrintToString(c.folder + "|" + c.name));
    std::vector<TrailerSpec> records;
    // Without a folder no record is written at all, which is not the same as a record holding an
    // empty folder.
    if (!c.folder.empty()) records.push_back({2, 1, bytesOf(c.folder)});
    const std::vector<std::uint8_t> archive = writeArchive({storedMember(c.name, bytesOf("m"))}, records);
    SpanSource source(archive.data(), static_cast<std::uint32_t>(archive.size()));
    CollectingSink sink;
    const std::string answer = pageExtract({"IN.EXE", source}, sink, 0, nullptr);
    EXPECT_EQ(parseJson(answer)["members"].items.at(0)["result"].text, c.result) << answer;
    if (c.saved) {
      ASSERT_EQ(sink.files.size(), 1u);
      EXPECT_EQ(sink.files[0].path, c.saved);
      EXPECT_TRUE(sink.files[0].kept);
    } else {
      // A refusal comes before the sink is asked to begin a file, so there is not even an entry
      // marked as not kept.
      EXPECT_TRUE(sink.files.empty());
    }
    const std::string listing = listingOf("IN.EXE", archive);
    EXPECT_EQ(parseJson(listing)["members"].items.at(0)["pathRefused"].boolean, c.pathRefused) << listing;
  }
}

// The pieces of a file stored in pieces, as sfxtool create records them
// (each piece with the file's path, the first with the join), and, unless
// `alone`, a member with a long name behind them: `joinedSize` the size the
// first piece's record states.
std::vector<std::uint8_t> piecesArchive(std::uint64_t joinedSize, bool damageSecond, std::uint16_t pieces = 2,
                                        bool alone = false) {
  // The pieces are "abc" and "defg", 3 + 4 = 7 bytes, so 7 is the `joinedSize` that fits and any
  // other is a lie in the record.
  MemberSpec second = storedMember("P.002", bytesOf("defg"));
  if (damageSecond) second.crc ^= 1;
  MemberFields first;
  first.path = "dir/joined file";
  first.mode = 0755;
  first.modified = 1700000001;
  // The count and the size stand in the first piece's record alone. The later piece repeats just
  // the path.
  first.pieces = pieces;
  first.joinedSize = joinedSize;
  MemberFields later;
  later.path = first.path;
  MemberFields named;
  named.path = "Q long.txt";
  named.modified = 1700000003;
  std::vector<MemberSpec> members = {storedMember("P.001", bytesOf("abc")), second};
  std::vector<TrailerSpec> trailer = {test::ours(memberRecord(1, first)), test::ours(memberRecord(2, later))};
  // Leaving Q.TXT out makes member 2 the last one, so a join of 3 pieces reaches past the end of
  // the archive. With it, a third piece would fall on Q.TXT.
  if (!alone) {
    members.push_back(storedMember("Q.TXT", bytesOf("q")));
    trailer.push_back(test::ours(memberRecord(3, named)));
  }
  return writeArchive(members, trailer);
}

// The sink of a page's extraction, with what the records add to each file.
class RecordSink final : public OutputSink {
 public:
  // The -1 in `modified` and `mode` means the sink was not told a value, which keeps apart a mode
  // of 0 and no mode.
  struct File {
    std::string path;
    NameEncoding encoding;
    std::string bytes;
    bool kept = false;
    std::int64_t modified = -1;
    int mode = -1;
  };
  void begin(const char* path) override { beginFile(path, NameEncoding::Cp437); }
  // The last two fields are left to their defaults of -1. Each begin adds an entry, and the calls
  // that follow go to the newest one, so a begin has to come before any of them.
  void beginFile(const char* path, NameEncoding encoding) override { files.push_back({path, encoding, "", false}); }
  bool write(const std::uint8_t* bytes, std::uint32_t count) override {
    files.back().bytes.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  // The DOS date and time are ignored here; the times of interest come through `modified`, which
  // may be called before or after this, as long as the next file has not begun.
  void end(bool keep, std::uint16_t, std::uint16_t) override { files.back().kept = keep; }
  void modified(std::int64_t seconds) override { files.back().modified = seconds; }
  void mode(std::uint16_t bits) override { files.back().mode = bits; }
  std::vector<File> files;
};

TEST(PageInspector, JoinsPiecesIntoOneFileOnlyWhenEveryPieceIsWhole) {
  struct Case {
    const char* what;
    std::uint64_t joinedSize;
    bool damageSecond;
    std::uint16_t pieces;
    bool kept;
    // The number of the piece to blame, counted from 1, or 0 when there is none.
    int brokenPiece;
    bool alone;
  };
  // The pieces add up to 7, so 7 is whole and 8 can't be met. The last case asks for three pieces
  // of a two-member archive, and the piece blamed is the third, which doesn't exist.
  for (const Case& c : {Case{"whole", 7, false, 2, true, 0, false},
                        Case{"second piece damaged", 7, true, 2, false, 2, false},
                        Case{"pieces that do not add up", 8, false, 2, false, 0, false},
                        Case{"a piece past the last member", 8, false, 3, false, 3, true}}) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> archive = piecesArchive(c.joinedSize, c.damageSecond, c.pieces, c.alone);
    SpanSource source(archive.data(), static_cast<std::uint32_t>(archive.size()));
    RecordSink sink;
    const Json answer = parseJson(pageExtract({"IN.EXE", source}, sink, 0, nullptr));
    ASSERT_TRUE(answer.has("joined"));
    ASSERT_EQ(answer["joined"].items.size(), 1u);
    const Json& joined = answer["joined"].items[0];
    EXPECT_EQ(joined["first"].number, 1);
    EXPECT_EQ(joined["kept"].boolean, c.kept);
    // Pieces that do not add up are no piece's fault, or, where the run
    // checks the size with the last piece, that one's.
    if (c.brokenPiece == 0 && !c.kept) {
      EXPECT_TRUE(joined["brokenPiece"].number == 0 || joined["brokenPiece"].number == c.pieces);
    } else {
      EXPECT_EQ(joined["brokenPiece"].number, c.brokenPiece);
    }
    EXPECT_EQ(joined["path"].text, "dir/joined file");
    // One file for the pieces, under the first piece's long path, with its
    // time and mode once it is kept; the member behind them a file of its
    // own.
    const std::size_t files = c.alone ? 1 : 2;
    ASSERT_EQ(sink.files.size(), files);
    // The sink gets the path with backslashes and marked as UTF-8, while the answer above keeps
    // the slash of the record.
    EXPECT_EQ(sink.files[0].path, "dir\\joined file");
    EXPECT_EQ(sink.files[0].encoding, NameEncoding::Utf8);
    EXPECT_EQ(sink.files[0].kept, c.kept);
    if (c.kept) {
      EXPECT_EQ(sink.files[0].bytes, "abcdefg");
      EXPECT_EQ(sink.files[0].modified, 1700000001);
      EXPECT_EQ(sink.files[0].mode, 0755);
    }
    if (files == 2) {
      EXPECT_EQ(sink.files[1].path, "Q long.txt");
      EXPECT_TRUE(sink.files[1].kept);
      EXPECT_EQ(sink.files[1].modified, 1700000003);
      // The record of Q.TXT gives a time but no mode, so no mode is passed on, and that of the
      // joined file must not carry over.
      EXPECT_EQ(sink.files[1].mode, -1);
    }
  }

  // Saving the pieces alone: members 1 and 2, one file.
  const std::vector<std::uint8_t> archive = piecesArchive(7, false);
  SpanSource source(archive.data(), static_cast<std::uint32_t>(archive.size()));
  RecordSink sink;
  // This form takes a first and a last member, both included. The range has to cover all the
  // pieces for the join to be whole.
  const Json answer = parseJson(pageExtract({"IN.EXE", source}, sink, 1, 2, nullptr));
  ASSERT_EQ(sink.files.size(), 1u);
  EXPECT_EQ(sink.files[0].bytes, "abcdefg");
  EXPECT_TRUE(sink.files[0].kept);
  EXPECT_EQ(answer["members"].items[2]["status"].text, "unread");
}

// Mixes archive-wide records, two readable member records and one spoiled record, and checks which
// of them show up in the facts.
TEST(PageInspector, FactsAreTheRecordsAsTheRunTakesThem) {
  MemberFields good;
  good.path = "Docs/Read me.txt";
  good.mode = 0644;
  good.modified = 1704164645;
  MemberFields escaping;
  // A path that climbs out of the destination is reported under a key of its own,
  // `recordPathRefused`, so it can't be taken for a usable `recordPath`.
  escaping.path = "../up.txt";
  ArchiveFields archive;
  archive.keepFolders = true;
  archive.emptyFolders = {"empty"};
  std::vector<TrailerSpec> trailer;
  // The archive's fields may be spread over several records, so all that come back are added.
  for (const ExtensionRecordBytes& r : archiveRecords(archive)) trailer.push_back(test::ours(r));
  trailer.push_back(test::ours(memberRecord(1, good)));
  trailer.push_back(test::ours(memberRecord(2, escaping)));
  // A record whose check fails says nothing: the member keeps its short name.
  trailer.push_back(test::spoiled(memberRecord(3, good)));
  const std::vector<std::uint8_t> bytes = writeArchive(
      {storedMember("README~1.TXT", bytesOf("a")), storedMember("UP.TXT", bytesOf("b")),
       storedMember("C.TXT", bytesOf("c"))},
      trailer);
  SpanSource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // The mode is octal 0644 and JSON has no octal, so it reads 6 * 64 + 4 * 8 + 4 = 420. Member 3
  // has no entry, as its one record is spoiled, and members are therefore found by `index`, not by
  // position.
  expectJson(pageFacts({"IN.EXE", source}),
             "{\"members\": [{\"index\": 1, \"recordPath\": \"Docs/Read me.txt\", \"mode\": 420, "
             "\"modified\": 1704164645, \"digest\": false}, "
             "{\"index\": 2, \"recordPathRefused\": \"../up.txt\", \"digest\": false}], "
             "\"keepFolders\": true, \"defaultFolder\": null, \"folders\": [\"empty\"], "
             "\"trust\": {\"walked\": true, \"authenticode\": false, \"strayOffset\": 0, \"strayBytes\": 0}}");
}

}  // namespace
}  // namespace sfx::tool
