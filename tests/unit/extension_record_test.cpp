// Extension records: the reader over hand-built bytes, the writer read back,
// and the plain trailer reader passing over records of ours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/extension_record.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"
#include "tool/records/extension_writer.h"
#include "unit/in_process_run.h"

namespace sfx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays a field out as the reader expects it: a tag byte, the value's length as two bytes with the
// low one first, then the value. field(1, text("b")) gives 01 01 00 62, and a path of 1025 bytes
// gets the length bytes 01 04. The length counts bytes before escaping, so it has to be built here
// and not after.
Bytes field(std::uint8_t tag, const Bytes& value) {
  Bytes f{tag, static_cast<std::uint8_t>(value.size()), static_cast<std::uint8_t>(value.size() >> 8)};
  f.insert(f.end(), value.begin(), value.end());
  return f;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The left side is taken by value and appended to, so constants such as kMemberFields can be
// joined to more fields without being changed.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record built by hand from its parts, every part open to spoiling.
struct Hand {
  // Not stored in the record's bytes. It enters the check and is handed to the reader in the
  // trailer head, so a record put under another member's number fails its check.
  std::uint16_t memberIndex = 3;
  Bytes magic = text("SFXE");
  std::uint8_t version = 1;
  std::uint8_t kind = 1;
  Bytes fields;
  std::uint32_t checkSpoil = 0;  // XORed into the check
  // When false the logical bytes are stored as they are, with any 1Ah, FEh or FFh left raw.
  bool escape = true;

  // Gives the bytes as they would lie behind a trailer head: magic (4), version (1), check (4, low
  // byte first), kind (1), fields. The check is computed from the parts as they stand at the call,
  // so a changed field still carries a matching check and the reader has to find the fault in the
  // field itself. Only checkSpoil makes the check wrong.
  Bytes stored() const {
    Bytes rest = Bytes{kind} + fields;
    const std::uint8_t index[2] = {static_cast<std::uint8_t>(memberIndex), static_cast<std::uint8_t>(memberIndex >> 8)};
    // The check runs over the member number, the kind and the fields. Magic and version stay
    // outside it, so spoiling either leaves the check right and tests only how the reader treats a
    // foreign or newer record.
    const std::uint32_t crc =
        crc32Final(crc32Update(crc32Update(kCrc32Start, index, 2), rest.data(), rest.size())) ^ checkSpoil;
    Bytes logical = magic + Bytes{version, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                  static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)} +
                    rest;
    if (!escape) return logical;
    Bytes out;
    // Escaping is the last step and covers the whole record, check and length bytes included. FFh
    // needs a code of its own because it introduces the other two: FEh FFh is stored as FF 02 FF
    // 03. A stored FFh is therefore the start of an escape wherever it stands.
    for (std::uint8_t b : logical) {
      if (b == 0x1A) out.insert(out.end(), {0xFF, 0x01});
      else if (b == 0xFE) out.insert(out.end(), {0xFF, 0x02});
      else if (b == 0xFF) out.insert(out.end(), {0xFF, 0x03});
      else out.push_back(b);
    }
    return out;
  }
};

// The bytes run from E0h to FFh, with 1Ah in place of E3h, so each of the three escaped values
// occurs once and the digest takes 35 bytes when stored. It must be defined ahead of
// kMemberFields, which copies it during initialisation.
const Bytes kDigest = [] {
  Bytes d(32);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0xE0 + i);  // holds FEh and FFh
  d[3] = 0x1A;
  return d;
}();

// Numbers are stored low byte first: ED 01 is 01EDh, which is 0755, and 00 F1 53 65 is 6553F100h,
// which is 1700000000. Field 4, the join, is left out, so the facts must show no pieces.
const Bytes kMemberFields = field(1, text("Docs/Read me.txt")) + field(2, {0xED, 0x01}) +
                            field(3, {0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0}) + field(5, kDigest);

// The buffer travels with the record because the record is of use only as long as those bytes
// live. Returning an Outcome elides or moves the vector, and both leave its heap block in place; a
// copy would point into the buffer of the original.
struct Outcome {
  RecordOutcome outcome;
  ExtensionRecord record;
  Bytes buffer;  // the record's fields point into it
};

// headLength is the length the trailer head claims and count is the number of bytes really at
// hand. They are separate so that a record cut off by the end of the file can be played. The data
// is moved into the Outcome before the read, so the record points into the buffer that is
// returned.
Outcome read(std::uint8_t type, std::uint16_t memberIndex, Bytes data, std::size_t headLength,
             std::size_t count) {
  Outcome o{RecordOutcome::Absent, {}, std::move(data)};
  const TrailerHead head{0xFE, type, memberIndex, static_cast<std::uint32_t>(headLength)};
  o.outcome = readExtensionRecord(head, o.buffer.data(), count, o.record);
  return o;
}

// Head and buffer agree here on number and length, so the outcome depends on the parts of the Hand
// alone.
Outcome read(const Hand& hand, std::uint8_t type = kExtensionRecordType) {
  const Bytes data = hand.stored();
  return read(type, hand.memberIndex, data, data.size(), data.size());
}

TEST(ExtensionRecord, GoodMemberRecord) {
  Hand hand;
  hand.fields = kMemberFields;
  const Outcome o = read(hand);
  ASSERT_EQ(o.outcome, RecordOutcome::Found);
  EXPECT_EQ(o.record.kind, 1);
  EXPECT_EQ(o.record.memberIndex, 3);
  const MemberFacts facts = memberFacts(o.record);
  EXPECT_EQ(facts.path, "Docs/Read me.txt");
  EXPECT_TRUE(facts.hasMode);
  EXPECT_EQ(facts.mode, 0755);
  EXPECT_TRUE(facts.hasModified);
  EXPECT_EQ(facts.modified, 1700000000);
  EXPECT_EQ(facts.pieces, 0);
  ASSERT_NE(facts.digest, nullptr);
  EXPECT_EQ(Bytes(facts.digest, facts.digest + 32), kDigest);
  // A member's record says nothing of the other kinds.
  EXPECT_EQ(sealDigest(o.record), nullptr);
  EXPECT_TRUE(archiveFacts(o.record).defaultFolder.empty());
}

// Absent stands for a record that is not ours or of another version, Damaged for one that claims
// to be ours and breaks a rule. An unknown field or kind is neither and still counts as Found,
// which leaves room for later additions.
TEST(ExtensionRecord, OutcomesOfSpoiledRecords) {
  struct Case {
    const char* name;
    Hand hand;
    RecordOutcome expected;
  };
  // Each case starts from the good member record, so what its change does is the only difference
  // from a record that reads well.
  auto with = [](auto change) {
    Hand h;
    h.fields = kMemberFields;
    change(h);
    return h;
  };
  const Bytes longPath(1025, 'p');
  // Several cases sit right at a limit. Mode bytes 00 02 are 0200h, which is 01000, one above
  // 0777. Dropping the last byte leaves a digest field that claims 32 bytes with 31 there. The
  // join field is a two-byte count and an eight-byte size, here 3 and 100000000h; from member
  // FFFDh three pieces would take FFFDh, FFFEh and FFFFh, one too many. The signature field's 74
  // bytes are 2 of algorithm, 8 of key id and 64 of signature.
  const Case cases[] = {
      {"wrong magic", with([](Hand& h) { h.magic = text("SFXF"); }), RecordOutcome::Absent},
      {"wrong version", with([](Hand& h) { h.version = 2; }), RecordOutcome::Absent},
      {"bad check", with([](Hand& h) { h.checkSpoil = 0x00010000; }), RecordOutcome::Damaged},
      {"unescaped FEh and 1Ah", with([](Hand& h) { h.escape = false; }), RecordOutcome::Damaged},
      {"no kind", with([](Hand& h) { h.fields.clear(); h.kind = 0; }), RecordOutcome::Damaged},
      {"unknown field passed over",
       with([](Hand& h) { h.fields = field(99, text("later")) + h.fields + field(200, {}); }), RecordOutcome::Found},
      {"path of 1024 bytes", with([](Hand& h) { h.fields = field(1, Bytes(1024, 'p')); }), RecordOutcome::Found},
      {"over-long path", with([&](Hand& h) { h.fields = field(1, longPath); }), RecordOutcome::Damaged},
      {"empty path", with([](Hand& h) { h.fields = field(1, {}); }), RecordOutcome::Damaged},
      {"field past the end", with([](Hand& h) { h.fields.pop_back(); }), RecordOutcome::Damaged},
      {"field head cut short", with([](Hand& h) { h.fields.push_back(1); }), RecordOutcome::Damaged},
      {"tag 0", with([](Hand& h) { h.fields = h.fields + field(0, {}); }), RecordOutcome::Damaged},
      {"path twice", with([](Hand& h) { h.fields = h.fields + field(1, text("b")); }), RecordOutcome::Damaged},
      {"mode beyond 0777", with([](Hand& h) { h.fields = field(2, {0x00, 0x02}); }), RecordOutcome::Damaged},
      {"digest of 31 bytes", with([](Hand& h) { h.fields = field(5, Bytes(31, 1)); }), RecordOutcome::Damaged},
      {"join of one piece", with([](Hand& h) { h.fields = field(4, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0}); }),
       RecordOutcome::Damaged},
      {"join of three pieces", with([](Hand& h) { h.fields = field(4, {3, 0, 0, 0, 0, 0, 1, 0, 0, 0}); }),
       RecordOutcome::Found},
      {"join past member FFFEh",
       with([](Hand& h) { h.memberIndex = 0xFFFD; h.fields = field(4, {3, 0, 0, 0, 0, 0, 1, 0, 0, 0}); }),
       RecordOutcome::Damaged},
      {"member kind for the archive", with([](Hand& h) { h.memberIndex = 0; }), RecordOutcome::Damaged},
      {"archive kind for a member", with([](Hand& h) { h.kind = 2; h.fields = field(16, {1}); }),
       RecordOutcome::Damaged},
      {"keep-folders flag 2", with([](Hand& h) { h.memberIndex = 0; h.kind = 2; h.fields = field(16, {2}); }),
       RecordOutcome::Damaged},
      {"empty folders repeat",
       with([](Hand& h) { h.memberIndex = 0; h.kind = 2; h.fields = field(18, text("a")) + field(18, text("b")); }),
       RecordOutcome::Found},
      {"seal without its digest", with([](Hand& h) { h.memberIndex = 0; h.kind = 3; h.fields.clear(); }),
       RecordOutcome::Damaged},
      {"signature without its global signature",
       with([](Hand& h) { h.memberIndex = 0; h.kind = 4; h.fields = field(48, Bytes(74, 7)) + field(49, {}); }),
       RecordOutcome::Damaged},
      {"a later kind", with([](Hand& h) { h.kind = 9; }), RecordOutcome::Found},
      {"member FFFFh", with([](Hand& h) { h.memberIndex = 0xFFFF; }), RecordOutcome::Damaged},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.hand).outcome, c.expected) << c.name;
}

// Here the finished bytes, the head or the count are spoiled instead of the parts, so nothing
// recomputes the check afterwards.
TEST(ExtensionRecord, OutcomesOfTheStoredBytes) {
  Hand hand;
  hand.fields = kMemberFields;
  const Bytes good = hand.stored();
  const std::size_t n = good.size();
  auto at = [&](std::size_t i, std::uint8_t b) {
    Bytes d = good;
    d[i] = b;
    return d;
  };
  // The escaped digest's bytes: find an escape to spoil.
  std::size_t escape = 10;
  while (good[escape] != 0xFF) ++escape;
  // The search for an escape begins at 10, the size of magic, version, check and kind together.
  // The byte after the FFh it finds is the escape's code, which one case replaces with 04h,
  // outside the codes 01h to 03h.
  struct Case {
    const char* name;
    std::uint8_t type;
    std::uint16_t memberIndex;
    Bytes data;
    std::size_t headLength, count;
    RecordOutcome expected;
  };
  // Four bytes hold the magic but no version, so the record cannot be told to be ours and is
  // Absent. With nine bytes magic and version are there but the kind cannot be, so it is Damaged.
  const Case cases[] = {
      {"good", kExtensionRecordType, 3, good, n, n, RecordOutcome::Found},
      {"another type", 7, 3, good, n, n, RecordOutcome::Absent},
      {"cut short by the end of the file", kExtensionRecordType, 3, good, n, n - 1, RecordOutcome::Damaged},
      {"head longer than the buffer can hold", kExtensionRecordType, 3, good, 5000, n, RecordOutcome::Damaged},
      {"magic only", kExtensionRecordType, 3, good, 4, 4, RecordOutcome::Absent},
      {"prologue cut short", kExtensionRecordType, 3, good, 9, 9, RecordOutcome::Damaged},
      {"another member's number", kExtensionRecordType, 4, good, n, n, RecordOutcome::Damaged},
      {"unknown escape code", kExtensionRecordType, 3, at(escape + 1, 0x04), n, n, RecordOutcome::Damaged},
      {"escape at the end", kExtensionRecordType, 3, good + Bytes{0xFF}, n + 1, n + 1, RecordOutcome::Damaged},
      {"nothing", kExtensionRecordType, 3, {}, 0, 0, RecordOutcome::Absent},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.type, c.memberIndex, c.data, c.headLength, c.count).outcome, c.expected) << c.name;
  }
}

TEST(ExtensionRecord, UnknownFieldsAreListedAndPassedOver) {
  Hand hand;
  // The 300 bytes of 1Ah take 600 when stored while the field's length stays 300, which shows that
  // lengths are applied after the escapes are undone.
  hand.fields = field(99, text("later")) + field(1, text("a/b")) + field(200, Bytes(300, 0x1A));
  const Outcome o = read(hand);
  ASSERT_EQ(o.outcome, RecordOutcome::Found);
  std::vector<int> tags;
  std::size_t offset = 0;
  ExtensionField f;
  while (nextExtensionField(o.record, offset, f)) tags.push_back(f.tag);
  // The walk gives fields in stored order, unknown tags included; the offset starts at 0 and is
  // carried from call to call.
  EXPECT_EQ(tags, (std::vector<int>{99, 1, 200}));
  EXPECT_EQ(memberFacts(o.record).path, "a/b");
}

// The writer's records, read back.
Outcome readBack(const tool::ExtensionRecordBytes& r) {
  // The writer must leave neither marker byte in what it stores. FFh is not checked, since every
  // escape begins with it.
  for (std::uint8_t b : r.data) {
    EXPECT_NE(b, 0x1A);
    EXPECT_NE(b, 0xFE);
  }
  return read(kExtensionRecordType, r.memberIndex, r.data, r.data.size(), r.data.size());
}

TEST(ExtensionWriter, MemberRecordReadsBack) {
  tool::MemberFields fields;
  fields.path = "Ünïcode/Mixed Case/a b.TXT";
  fields.mode = 0755;
  fields.modified = -86400;  // a day before 1970
  fields.pieces = 4;
  // Needs 33 bits, so a size cut to 32 would come back as 23456789h.
  fields.joinedSize = 0x123456789ULL;
  fields.digest.emplace();
  std::copy(kDigest.begin(), kDigest.end(), fields.digest->begin());
  const Outcome o = readBack(tool::memberRecord(7, fields));
  ASSERT_EQ(o.outcome, RecordOutcome::Found);
  const MemberFacts facts = memberFacts(o.record);
  EXPECT_EQ(facts.path, fields.path);
  EXPECT_EQ(facts.mode, 0755);
  EXPECT_EQ(facts.modified, -86400);
  EXPECT_EQ(facts.pieces, 4);
  EXPECT_EQ(facts.joinedSize, 0x123456789ULL);
  EXPECT_EQ(Bytes(facts.digest, facts.digest + 32), kDigest);

  // Only what was given is written.
  const MemberFacts bare = memberFacts(readBack(tool::memberRecord(1, {})).record);
  // The Outcome behind these facts was a temporary and its buffer is gone, so only emptiness,
  // flags and null may be asked here, not the bytes.
  EXPECT_TRUE(bare.path.empty());
  EXPECT_FALSE(bare.hasMode);
  EXPECT_FALSE(bare.hasModified);
  EXPECT_EQ(bare.digest, nullptr);
}

// The size told without making the record is the record's, whatever of it
// is escaped: the fields, the member number and so the check.
TEST(ExtensionWriter, MemberRecordBytesIsTheRecordsSize) {
  tool::MemberFields full;
  full.path = "Ünïcode/Mixed Case/a b.TXT";
  full.mode = 0644;
  // Stored low byte first as FF 1A FE 1A and four zeros, so four of the eight bytes are escaped.
  // The joined size below has three such bytes.
  full.modified = 0x1AFE1AFF;
  full.pieces = 2;
  full.joinedSize = 0xFF1A00FE;
  full.digest.emplace();
  std::copy(kDigest.begin(), kDigest.end(), full.digest->begin());
  tool::MemberFields markers;
  markers.path = std::string(kMemberMarker, 'a');  // its length escaped
  markers.modified = 0;
  markers.digest.emplace();
  // Both values are ones that must be escaped, so the digest takes twice its length when stored.
  for (std::size_t i = 0; i < markers.digest->size(); ++i) markers.digest->at(i) = i % 2 ? kTrailerMarker : kEscapeByte;
  for (const tool::MemberFields& fields : {tool::MemberFields{}, full, markers}) {
    // The number is not in the data but changes the check, whose bytes may or may not need
    // escaping, so the size cannot be told from the fields alone. FFFDh is the highest number at
    // which the two pieces of `full` still fit, ending at FFFEh.
    for (std::uint16_t index : {1, 0x1A, 0xFE, 0xFF1A, 0xFFFD}) {
      EXPECT_EQ(tool::memberRecordBytes(index, fields), tool::memberRecord(index, fields).data.size()) << index;
    }
  }
}

TEST(ExtensionWriter, ArchiveRecordsSplitTheirFolders) {
  tool::ArchiveFields fields;
  fields.keepFolders = true;
  fields.defaultFolder = "Setup files";
  // Each name is 901 bytes and ends in one that is escaped, so a folder takes 905 stored bytes
  // with its field head, and the twelve take 10860. A different letter for each shows a lost or
  // misplaced folder.
  for (int i = 0; i < 12; ++i) fields.emptyFolders.push_back(std::string(900, 'a' + i) + "\x1A");
  const std::vector<tool::ExtensionRecordBytes> records = tool::archiveRecords(fields);
  ASSERT_GE(records.size(), 3u);
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_LE(records[i].data.size(), kMaxExtensionRecordBytes);
    const Outcome o = readBack(records[i]);
    ASSERT_EQ(o.outcome, RecordOutcome::Found);
    const ArchiveFacts facts = archiveFacts(o.record);
    // The flag and the default folder belong to the first record only; the later ones carry
    // nothing but further empty folders.
    EXPECT_EQ(facts.hasKeepFolders, i == 0);
    EXPECT_EQ(facts.defaultFolder, i == 0 ? "Setup files" : "");
    std::size_t offset = 0;
    // The view points into this round's buffer, so each name is copied into a string before the
    // Outcome goes out of scope.
    std::string_view folder;
    while (nextEmptyFolder(o.record, offset, folder)) folders.emplace_back(folder);
  }
  EXPECT_EQ(folders, fields.emptyFolders);
  EXPECT_TRUE(tool::archiveRecords({}).empty());
}

TEST(ExtensionWriter, SealAndSignatureReadBack) {
  tool::Digest digest{};
  // Every byte of the digest has to be escaped, the worst case for its stored size.
  digest.fill(0xFE);
  const Outcome seal = readBack(tool::sealRecord(digest));
  ASSERT_EQ(seal.outcome, RecordOutcome::Found);
  EXPECT_EQ(Bytes(sealDigest(seal.record), sealDigest(seal.record) + 32), Bytes(32, 0xFE));

  tool::SignatureFields s;
  s.keyId = {1, 2, 3, 4, 5, 6, 7, 8};
  s.signature.fill(0x1A);
  s.globalSignature.fill(0xFF);
  s.trustedComment = "timestamp:1700000000\tfile:SETUP.EXE\thashed";
  s.untrustedComment = "signature from a secret key";
  const Outcome o = readBack(tool::signatureRecord(s));
  ASSERT_EQ(o.outcome, RecordOutcome::Found);
  const SignatureFacts facts = signatureFacts(o.record);
  // The fields given to the writer name no algorithm; it puts "ED" in front of the key id itself.
  EXPECT_EQ(Bytes(facts.algorithm, facts.algorithm + 2), text("ED"));
  EXPECT_EQ(Bytes(facts.keyId, facts.keyId + 8), Bytes(s.keyId.begin(), s.keyId.end()));
  EXPECT_EQ(Bytes(facts.signature, facts.signature + 64), Bytes(64, 0x1A));
  EXPECT_EQ(Bytes(facts.globalSignature, facts.globalSignature + 64), Bytes(64, 0xFF));
  EXPECT_EQ(facts.trustedComment, s.trustedComment);
  EXPECT_EQ(facts.untrustedComment, s.untrustedComment);
}

// The writer's limits mirror the reader's: a path of 1024 bytes at most, a mode within 0777 (04755
// has a bit above it), and no member record for 0, which stands for the archive, or for FFFFh.
TEST(ExtensionWriter, RefusesWhatTheReaderWouldNotTake) {
  tool::MemberFields longPath;
  longPath.path = std::string(1025, 'p');
  EXPECT_THROW(tool::memberRecord(1, longPath), std::invalid_argument);
  tool::MemberFields mode;
  mode.mode = 04755;
  EXPECT_THROW(tool::memberRecord(1, mode), std::invalid_argument);
  EXPECT_THROW(tool::memberRecord(0, {}), std::invalid_argument);
  EXPECT_THROW(tool::memberRecord(0xFFFF, {}), std::invalid_argument);
  tool::SignatureFields s;
  s.trustedComment = std::string(1025, 'c');
  EXPECT_THROW(tool::signatureRecord(s), std::invalid_argument);
}

// The plain trailer reader over records of ours: passed over by their
// length with no warning, and a scan behind a damaged head finds no head
// inside them, though their digests hold bytes that would make one.
TEST(ExtensionRecordInTrailer, PassedOverByThePlainReader) {
  // Read as a trailer entry this is a whole note: marker FEh, type 1, member 1, length 3, text
  // "BAD". Stored by the builder its FEh becomes FF 02, so a scan finds no marker there to start
  // from.
  const Bytes lookalike = {0xFE, 0x01, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 'B', 'A', 'D'};
  // The look-alike stands in a field of a tag readers pass over: in a
  // digest it would make the member damaged, now that the run checks one.
  tool::ExtensionRecordBuilder builder(ExtensionKind::Member, 1);
  builder.addText(FieldTag::Path, "one/One.txt");
  builder.addRaw(0x7E, lookalike);
  const tool::ExtensionRecordBytes ours = builder.finish();
  auto archive = [&](bool damaged) {
    // Our record stands between two notes, so "second" is shown only if the reader gets past the
    // record and finds the next head exactly.
    Bytes a = tool::writeArchive({tool::storedMember("ONE.TXT", text("one"))},
                                 {{1, 1, text("first")},
                                  {kExtensionRecordType, ours.memberIndex, ours.data},
                                  {1, 1, text("second")}});
    // The first note's head lies behind the member (29 + 3 bytes) and the
    // end marker.
    if (damaged) a.at(29 + 3 + 2) = 0x00;
    return a;
  };
  for (const bool damaged : {false, true}) {
    test::TempDir dir;
    test::writeArchiveFile(dir / "a.exe", archive(damaged));
    const test::InProcessResult r = test::runInProcess(dir / "a.exe", {"/W", dir / "out"});
    EXPECT_EQ(r.exitCode, 0) << damaged;
    EXPECT_EQ(r.console.find("BAD"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("second\r\n"), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("first"), damaged ? std::string::npos : r.console.find("first\r\n")) << r.console;
    EXPECT_EQ(r.console.find("Warning!") != std::string::npos, damaged) << r.console;
    if (damaged) {
      // The scan went from the damaged head to the second note's: past the
      // first note and the whole of our record.
      const std::size_t skipped = 8 + 5 + 8 + ours.data.size();
      // That is the first note's 8-byte head and the 5 bytes of "first", then our record's 8-byte
      // head and its data as stored, escapes included: 21 bytes more than the data. A smaller
      // number would mean that the scan stopped inside the record.
      EXPECT_NE(r.console.find("Skipped " + std::to_string(skipped) + " bytes."), std::string::npos) << r.console;
    }
  }
}

}  // namespace
}  // namespace sfx
