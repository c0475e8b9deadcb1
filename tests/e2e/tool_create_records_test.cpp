// sfxtool create writing our records, run as a process: a real tree packed
// whole (long, mixed-case and UTF-8 names, blanks, six folders deep, an
// executable script, empty folders), a file larger than a member in pieces,
// the sender's defaults and the seal, each read back from the file's bytes
// with the records' own reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>

#include "archive/extension_record.h"
#include "archive/layout.h"
#include "archive/sha256.h"
#include "e2e/tool_helpers.h"

namespace sfx::test {
namespace {

// Packs files with sfxtool create and compares the archive's bytes with what lay on disk.
// readBack() walks the member headers to the end marker, then the trailer records, and hands those
// of the extension type to takeRecord(), which files their facts in a ReadBack. The tests hold
// that against their own tables, and expectOrderAndSeal() checks the record order and computes the
// seal's digest anew. Headers are counted from 0 but member records from 1, so header i belongs to
// record i + 1. Times and modes must be set on disk before create runs.
constexpr std::time_t kWhen = 1704164645;  // 2024-01-02 03:04:05 UTC, an odd second
// The size of each piece but a file's last. A file of 104857600 bytes gives three of these,
// 90243069 bytes, and a fourth piece of 14614531.
constexpr std::uint64_t kPiece = 30081023;

// Compared with the whole error output, so a second notice or any other message fails the test
// too.
const std::string kNotice =
    "sfxtool: the folders are stored, but a recipient must give /P to expand into them; "
    "--keep-folders makes that the default\n";

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  // Two digits and the closing zero that snprintf writes. Leading zeros are kept, so the bytes 0A
  // FF give "0aff".
  char two[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    out += two;
  }
  return out;
}

std::string digestOf(const std::string& bytes, std::size_t from = 0, std::size_t count = std::string::npos) {
  // substr cuts count down to what is there, so the default takes everything after from; a from
  // beyond the end throws.
  const std::string part = bytes.substr(from, count);
  std::uint8_t d[kSha256Bytes];
  sha256(reinterpret_cast<const std::uint8_t*>(part.data()), part.size(), d);
  return hex(d, sizeof d);
}

// What a member record of ours says, as the test compares it.
struct MemberRecord {
  std::string path;
  // A mode of 0 is a real value, so -1 stands for a record without one; modified follows the same
  // rule.
  int mode = -1;            // -1: none
  std::int64_t modified = -1;
  // Set in the record of a file's first piece, together with joinedSize; 0 for whole files and for
  // later pieces.
  unsigned pieces = 0;
  std::uint64_t joinedSize = 0;
  std::string digest;       // hex; empty for none
  // Compares every field, so a field added here counts in the tests at once; PrintTo should then
  // show it as well.
  bool operator==(const MemberRecord&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the namespace of
// MemberRecord for failures to print readable fields.
void PrintTo(const MemberRecord& r, std::ostream* os) {
  *os << "{" << r.path << ", mode " << r.mode << ", " << r.modified << ", pieces " << r.pieces << " of "
      << r.joinedSize << ", " << r.digest << "}";
}

// A bare archive read as a reader of ours reads it: the member headers with
// the offsets of their data, then every trailer record; ours by
// readExtensionRecord.
struct ReadBack {
  std::vector<MemberHeader> headers;
  // Runs parallel to headers: the data of headers[i] starts at dataAt[i] and is
  // headers[i].packedSize bytes long.
  std::vector<std::size_t> dataAt;
  // Holds the records of other types too, in file order, but not the end record.
  std::vector<std::pair<std::uint8_t, std::uint16_t>> order;  // type and memberIndex of each record
  std::map<std::uint16_t, MemberRecord> members;
  // -1 when no archive record speaks of it, otherwise 0 or 1.
  int keepFolders = -1;
  std::string defaultFolder;
  std::vector<std::string> emptyFolders;
  std::string seal;              // hex
  // 0 means that no seal was seen; a real one cannot start there, since the members' end marker
  // comes before it.
  std::size_t sealHeadAt = 0;
  std::size_t damaged = 0;
  bool endsAfterSeal = false;    // FE 00 right behind the seal, and nothing more
};

// data and record end with this call, so paths, folders and digests are copied into strings before
// it returns.
void takeRecord(const TrailerHead& head, std::vector<std::uint8_t> data, std::size_t at, ReadBack& out) {
  ExtensionRecord record{};
  const RecordOutcome outcome = readExtensionRecord(head, data.data(), data.size(), record);
  // Only counted here; expectOrderAndSeal() is what turns a damaged record into a failure.
  if (outcome != RecordOutcome::Found) {
    ++out.damaged;
    return;
  }
  switch (static_cast<ExtensionKind>(record.kind)) {
    case ExtensionKind::Member: {
      const MemberFacts f = memberFacts(record);
      MemberRecord m{std::string(f.path), f.hasMode ? f.mode : -1, f.hasModified ? f.modified : -1, f.pieces,
                     f.joinedSize, f.digest != nullptr ? hex(f.digest, kDigestBytes) : ""};
      out.members[record.memberIndex] = m;
      return;
    }
    case ExtensionKind::Archive: {
      const ArchiveFacts f = archiveFacts(record);
      if (f.hasKeepFolders) out.keepFolders = f.keepFolders ? 1 : 0;
      // An archive record without a default folder leaves an earlier one's in place, and empty
      // folders are appended, so the facts of several archive records add up.
      if (!f.defaultFolder.empty()) out.defaultFolder = std::string(f.defaultFolder);
      std::string_view folder;
      // There is no step in the loop head: nextEmptyFolder moves offset on and returns false when
      // no folder is left.
      for (std::size_t offset = 0; nextEmptyFolder(record, offset, folder);) out.emptyFolders.emplace_back(folder);
      return;
    }
    case ExtensionKind::Seal:
      out.seal = hex(sealDigest(record), kDigestBytes);
      // The seal covers the bytes in front of its own head, so the head's offset is also the
      // length to digest.
      out.sealHeadAt = at;
      return;
    case ExtensionKind::Signature:
      return;
  }
}

ReadBack readBack(const std::string& file) {
  const std::vector<std::uint8_t> a = bytesOf(file);
  ReadBack out;
  std::size_t at = 0;
  // The end marker is the member marker followed by 0, which stops the loop. The size test comes
  // first, so neither byte is read past the end.
  while (at + kMemberHeaderBytes <= a.size() && a[at] == kMemberMarker && a[at + 1] != 0) {
    out.headers.push_back(decodeMemberHeader(a.data() + at));
    out.dataAt.push_back(at + kMemberHeaderBytes);
    at += kMemberHeaderBytes + out.headers.back().packedSize;
  }
  EXPECT_TRUE(at + 2 <= a.size() && a[at] == kMemberMarker && a[at + 1] == 0) << "no end marker";
  at += 2;
  // The end record is only two bytes, shorter than a head, so at the very end of the file the size
  // test stops the loop. The break below is for an end record with more bytes behind it.
  while (at + kTrailerHeadBytes <= a.size()) {
    const TrailerHead head = decodeTrailerHead(a.data() + at);
    EXPECT_EQ(head.marker, kTrailerMarker);
    if (head.type == kRecordEnd) break;
    out.order.emplace_back(head.type, head.memberIndex);
    const std::size_t dataAt = at + kTrailerHeadBytes;
    if (head.type == kExtensionRecordType) {
      // The length comes from the file, so the copy is held to the largest record and to the bytes
      // left. The loop's condition keeps dataAt within the file, so the subtraction cannot wrap.
      const std::size_t count = std::min<std::size_t>({head.length, kMaxExtensionRecordBytes, a.size() - dataAt});
      takeRecord(head, std::vector<std::uint8_t>(a.begin() + dataAt, a.begin() + dataAt + count), at, out);
    }
    // Moves by the full length from the head, not by the shortened count, since the next head lies
    // behind the whole record.
    at = dataAt + head.length;
  }
  // The size is compared first, which makes the two reads after it valid. The last record must be
  // of our type with memberIndex 0, the index the seal carries.
  out.endsAfterSeal = at + 2 == a.size() && a[at] == kTrailerMarker && a[at + 1] == kRecordEnd && out.sealHeadAt != 0 &&
                      !out.order.empty() && out.order.back() == std::pair{kExtensionRecordType, std::uint16_t{0}};
  return out;
}

void setTime(const std::string& path, std::time_t t) {
  // Sets the access and the modification time alike. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// The records come in ascending memberIndex, the seal last, and the seal
// holds the digest of every byte in front of its head.
void expectOrderAndSeal(const std::string& file, const ReadBack& r) {
  EXPECT_EQ(r.damaged, 0u);
  EXPECT_TRUE(r.endsAfterSeal);
  // Stops short of the last record, because the seal's index 0 would break the ascent: 1, 1, 2, 0
  // is a valid order. Equal neighbours are allowed, as one member may have several records.
  for (std::size_t i = 1; i + 1 < r.order.size(); ++i) {
    EXPECT_LE(r.order[i - 1].second, r.order[i].second) << "record " << i;
  }
  EXPECT_EQ(r.seal, digestOf(file, 0, r.sealHeadAt));
}

TEST(ToolCreateRecords, ATreeIsPackedWholeWithItsPathsModesTimesDigestsAndEmptyFolders) {
  // Windows programs record no mode, so the expected value is then -1.
  const bool windows = programsAreWindows();
  ToolWorkspace w;
  struct File {
    std::string path;  // below "tree"
    std::string content;
    std::string stored;  // stored folder and name
    int mode;
  };
  const std::string deep = "a/b/c/d/e/f/";
  // Listed in the order the walk meets them, which the loop over the headers relies on. The stored
  // names are code page 437 bytes, \x9A for U+00DC and \x8B for U+00EF, while the map further down
  // gives the same names in UTF-8.
  const File files[] = {
      {"NEWS.gz", "news", "NEWS.GZ", 0644},
      {"Read Me.txt", "abc", "README~1.TXT", 0644},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon", "__~1.TXT", 0600},
      {deep + "Deep File.txt", "six folders down", "A\\B\\C\\D\\E\\F\\DEEPFI~1.TXT", 0644},
      {"bin/run.sh", "#!/bin/sh\necho hi\n", "BIN\\RUN.SH", 0755},
      {"\xC3\x9C" "ber Gr\xC3\xB6\xC3\x9F" "e/na\xC3\xAFve caf\xC3\xA9.md", "unicode",
       "\x9A" "BERGR~1\\NA\x8BVEC~1.MD", 0644},
  };
  for (const File& f : files) {
    w.file("tree/" + f.path, f.content);
    // chmod is not subject to the umask, so the mode is exactly the one in the table.
    ASSERT_EQ(::chmod((w / ("tree/" + f.path)).c_str(), static_cast<mode_t>(f.mode)), 0);
    // Comes after the content, since writing would change the time again. DOS times count in steps
    // of two seconds, so the odd second can come back only from a record of ours.
    setTime(w / ("tree/" + f.path), kWhen);
  }
  w.folder("tree/empty");
  w.folder("tree/a/b/Empty Inner/and deeper");

  const ProcessResult made = w.tool({"create", "OUT.ARC", "tree", "--bare", "--keep-folders", "--default-dir",
                                     "Some Dir\\x/", "--map", "MAP.TXT"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err, "");  // told to keep the folders: no notice
  const std::string file = readFile(w / "OUT.ARC");
  const ReadBack r = readBack(file);

  // In walk order: the files of a folder by name, then each subfolder.
  const std::size_t order[] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(r.headers.size(), std::size(files));
  for (std::size_t i = 0; i < std::size(files); ++i) {
    const File& f = files[order[i]];
    SCOPED_TRACE(f.path);
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so a name without a folder is
    // taken whole.
    const std::string stored = f.stored.substr(f.stored.rfind('\\') + 1);
    EXPECT_STREQ(r.headers[i].name, stored.c_str());
    const MemberRecord expected{f.path, windows ? -1 : f.mode, kWhen, 0, 0, digestOf(f.content)};
    EXPECT_EQ(r.members.at(static_cast<std::uint16_t>(i + 1)), expected);
  }
  EXPECT_EQ(r.keepFolders, 1);
  // Given as "Some Dir\\x/": the backslash has become a slash and the one at the end is gone.
  EXPECT_EQ(r.defaultFolder, "Some Dir/x");
  // Each after the folder it lies in, as the walk entered them.
  EXPECT_EQ(r.emptyFolders, (std::vector<std::string>{"empty", "a/b/Empty Inner", "a/b/Empty Inner/and deeper"}));
  expectOrderAndSeal(file, r);

  // Every stored name that differs from the disk's, case included.
  EXPECT_EQ(readFile(w / "MAP.TXT"),
            "NEWS.GZ\ttree/NEWS.gz\n"
            "README~1.TXT\ttree/Read Me.txt\n"
            "__~1.TXT\ttree/\xE6\x97\xA5\xE6\x9C\xAC.txt\n"
            "A\\\ttree/a/\n"
            "BIN\\\ttree/bin/\n"
            "\xC3\x9C" "BERGR~1\\\ttree/\xC3\x9C" "ber Gr\xC3\xB6\xC3\x9F" "e/\n"
            "A\\B\\\ttree/a/b/\n"
            "A\\B\\C\\\ttree/a/b/c/\n"
            "A\\B\\C\\D\\\ttree/a/b/c/d/\n"
            "A\\B\\C\\D\\E\\\ttree/a/b/c/d/e/\n"
            "A\\B\\C\\D\\E\\F\\\ttree/a/b/c/d/e/f/\n"
            "A\\B\\C\\D\\E\\F\\DEEPFI~1.TXT\ttree/a/b/c/d/e/f/Deep File.txt\n"
            "BIN\\RUN.SH\ttree/bin/run.sh\n"
            "\xC3\x9C" "BERGR~1\\NA\xC3\xAFVEC~1.MD\ttree/\xC3\x9C" "ber Gr\xC3\xB6\xC3\x9F" "e/na\xC3\xAFve caf\xC3\xA9.md\n");
  EXPECT_EQ(w.tool({"test", "OUT.ARC"}).exitCode, 0);

  // The same tree made again gives the same bytes; without --keep-folders
  // the sender is told, once, what the recipient must do.
  const ProcessResult again = w.tool({"create", "AGAIN.ARC", "tree", "--bare"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, kNotice);
  const ReadBack plain = readBack(readFile(w / "AGAIN.ARC"));
  // Without the option the record says nothing of it, which is -1 here and not 0.
  EXPECT_EQ(plain.keepFolders, -1);
  EXPECT_EQ(plain.defaultFolder, "");
  // The two archives differ in their folder default, so the member records are compared, not the
  // whole files.
  EXPECT_EQ(plain.members, r.members);
  // No folder, no notice.
  EXPECT_EQ(w.tool({"create", "FLAT.ARC", "tree/NEWS.gz", "--bare"}).err, "");
}

TEST(ToolCreateRecords, AFileLargerThanAMemberIsStoredInPiecesJoinedByTheFirst) {
  ToolWorkspace w;
  // 100 MB, sparse but for a mark at each piece's edges.
  const std::uint64_t big = 100u << 20;
  w.file("in/Big Data.bin", "");
  // Growing a file by truncate leaves a hole that reads as zeros, so the 100 MB need not be
  // written.
  ASSERT_EQ(::truncate((w / "in/Big Data.bin").c_str(), static_cast<off_t>(big)), 0);
  {
    const int fd = ::open((w / "in/Big Data.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    for (std::uint64_t at : {std::uint64_t{0}, kPiece - 1, kPiece, 3 * kPiece, big - 1}) {
      // The letter depends on the offset: the last byte of the first piece gets M, the next byte
      // N. A cut one byte off would therefore change the content and digest of both pieces.
      const char mark = static_cast<char>('A' + at % 23);
      ASSERT_EQ(::pwrite(fd, &mark, 1, static_cast<off_t>(at)), 1);
    }
    ::close(fd);
  }
  // One piece more than a member, beside a file that has its first piece's name.
  w.file("in/VIDEO.MKV", std::string(kPiece + 5, 'v'));
  // Takes the name VIDEO.001, so the pieces of VIDEO.MKV must become VIDEO~1.001 and VIDEO~1.002.
  w.file("in/VIDEO.001", "taken");
  const ProcessResult made =
      w.tool({"create", "OUT.ARC", "in", "--bare", "--method", "2", "-q", "--map", "MAP.TXT"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string file = readFile(w / "OUT.ARC");
  const std::string bigBytes = readFile(w / "in/Big Data.bin");
  const std::string video = readFile(w / "in/VIDEO.MKV");
  const ReadBack r = readBack(file);

  struct Piece {
    std::string name;
    // Null for the one file that is not cut, whose content is "taken".
    const std::string* of;
    std::uint64_t from, size;
    std::string path;
  };
  // Row i is member i + 1, so the two first pieces are members 1 and 6. VIDEO.MKV is 5 bytes
  // longer than a piece, which leaves a second piece of 5 bytes.
  const Piece pieces[] = {
      {"BIGDAT~1.001", &bigBytes, 0, kPiece, "Big Data.bin"},
      {"BIGDAT~1.002", &bigBytes, kPiece, kPiece, "Big Data.bin"},
      {"BIGDAT~1.003", &bigBytes, 2 * kPiece, kPiece, "Big Data.bin"},
      {"BIGDAT~1.004", &bigBytes, 3 * kPiece, big - 3 * kPiece, "Big Data.bin"},
      {"VIDEO.001", nullptr, 0, 5, "VIDEO.001"},
      {"VIDEO~1.001", &video, 0, kPiece, "VIDEO.MKV"},
      {"VIDEO~1.002", &video, kPiece, 5, "VIDEO.MKV"},
  };
  ASSERT_EQ(r.headers.size(), std::size(pieces));
  for (std::size_t i = 0; i < std::size(pieces); ++i) {
    const Piece& p = pieces[i];
    SCOPED_TRACE(p.name);
    const MemberHeader& h = r.headers[i];
    EXPECT_STREQ(h.name, p.name.c_str());
    EXPECT_EQ(h.unpackedSize, p.size);
    const std::string bytes = p.of != nullptr ? p.of->substr(p.from, p.size) : "taken";
    // Compares the packed data directly with the source, which works because method 2 leaves the
    // bytes as they are. A packedSize that differs from the piece's size fails here too.
    EXPECT_TRUE(file.compare(r.dataAt[i], h.packedSize, bytes) == 0);
    const MemberRecord& m = r.members.at(static_cast<std::uint16_t>(i + 1));
    EXPECT_EQ(m.path, p.path);
    // The digest is that of the piece alone, not of the joined file.
    EXPECT_EQ(m.digest, digestOf(bytes));
  }
  EXPECT_EQ(r.members.at(1).pieces, 4u);
  EXPECT_EQ(r.members.at(1).joinedSize, big);
  EXPECT_EQ(r.members.at(6).pieces, 2u);
  EXPECT_EQ(r.members.at(6).joinedSize, kPiece + 5);
  for (std::uint16_t k : {2, 3, 4, 5, 7}) EXPECT_EQ(r.members.at(k).pieces, 0u) << k;
  expectOrderAndSeal(file, r);
  // Each piece is listed with the file it came from. VIDEO.001 is missing because its stored name
  // is the one on disk.
  EXPECT_EQ(readFile(w / "MAP.TXT"),
            "BIGDAT~1.001\tin/Big Data.bin\nBIGDAT~1.002\tin/Big Data.bin\nBIGDAT~1.003\tin/Big Data.bin\n"
            "BIGDAT~1.004\tin/Big Data.bin\nVIDEO~1.001\tin/VIDEO.MKV\nVIDEO~1.002\tin/VIDEO.MKV\n");
}

TEST(ToolCreateRecords, WhatCannotBeWrittenIsRefusedAndNothingIsWritten) {
  ToolWorkspace w;
  w.file("in/a.txt", "a");
  w.file("in/huge.bin", "");
  // One byte more than 4294967295, the largest 32-bit number; the file is a hole, so it takes
  // hardly any disk space.
  ASSERT_EQ(::truncate((w / "in/huge.bin").c_str(), off_t{4294967296}), 0);
  // All rows share one workspace, which works because none may leave an OUT.ARC for the next to
  // find. The error text is compared whole, so a change of wording in the tool must be made here
  // too.
  const ToolCase cases[] = {
      {{"create", "OUT.ARC", "in", "--bare"}, 2, "",
       "sfxtool: 1 file is larger than the 4294967295 bytes a self-extracting file can hold:\n"
       "  in/huge.bin (4294967296 bytes)\n"
       "sfxtool: nothing written\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--dos", "--keep-folders"}, 2, "",
       "sfxtool: --keep-folders is written in a record of ours, and --dos writes none\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--dos", "--default-dir", "x"}, 2, "",
       "sfxtool: --default-dir is written in a record of ours, and --dos writes none\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--default-dir", "../up"}, 2, "",
       "sfxtool: --default-dir takes a folder below the destination, without empty, . or .. folders, not ../up\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--default-dir", "a//b"}, 2, "",
       "sfxtool: --default-dir takes a folder below the destination, without empty, . or .. folders, not a//b\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--default-dir", "/abs"}, 2, "",
       "sfxtool: --default-dir takes a folder below the destination, relative, without a drive, not /abs\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--default-dir", "C:dir"}, 2, "",
       "sfxtool: --default-dir takes a folder below the destination, relative, without a drive, not C:dir\n"},
      {{"create", "OUT.ARC", "in/a.txt", "--default-dir", "a\tb"}, 2, "",
       "sfxtool: --default-dir takes a folder below the destination, without control characters, not a\tb\n"},
  };
  for (const ToolCase& c : cases) {
    const ProcessResult r = w.tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << shown(c.args);
    EXPECT_EQ(withSlashes(r.err), c.err) << shown(c.args);
    EXPECT_FALSE(fileExists(w / "OUT.ARC")) << shown(c.args);
  }
}

// For the old program alone: no record of ours, and the bytes of the plain
// archive are those of the same members with ours left out.
TEST(ToolCreateRecords, DosWritesThePlainFormatAlone) {
  ToolWorkspace w;
  w.file("in/A.TXT", "alpha");
  w.file("in/SUB/B.TXT", "beta");
  // Both archives are made from these same files with fixed times, so the member headers can be
  // compared byte for byte.
  setTime(w / "in/A.TXT", kWhen);
  setTime(w / "in/SUB/B.TXT", kWhen);
  // With --dos the subfolder is entered only on request, here by -r; the second call needs no such
  // option.
  ASSERT_EQ(w.tool({"create", "DOS.ARC", "in", "--bare", "--dos", "-r"}).exitCode, 0);
  ASSERT_EQ(w.tool({"create", "OURS.ARC", "in", "--bare", "--keep-folders"}).exitCode, 0);
  const std::string dos = readFile(w / "DOS.ARC");
  const std::string ours = readFile(w / "OURS.ARC");
  const ReadBack d = readBack(dos);
  EXPECT_TRUE(d.members.empty());
  // The one record left is the stored folder of the second member, SUB\; the first member lies at
  // the top and has none.
  EXPECT_EQ(d.order, (std::vector<std::pair<std::uint8_t, std::uint16_t>>{{kRecordPath, 2}}));
  // The members and the stored folder are the same; only our records differ.
  const std::size_t endMarker = d.dataAt.back() + d.headers.back().packedSize;
  // Compares up to the end of the last member's data, in front of the end marker and the trailer
  // records, where the two files part.
  EXPECT_EQ(ours.substr(0, endMarker), dos.substr(0, endMarker));
  EXPECT_EQ(readBack(ours).members.size(), 2u);
}

}  // namespace
}  // namespace sfx::test
