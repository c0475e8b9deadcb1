/*
 * Pins the exact bytes that writeArchive lays down: per member a 29-byte header and its packed
 * data, then the end marker 1A 00, the trailer records and the closing FE 00. Some tests compare
 * the whole output with a byte list, others read headers back with decodeMemberHeader, which holds
 * writer and reader to one layout. storedMember makes a spec from a name and raw bytes and works
 * out CRC and sizes; where other values are needed, a MemberSpec is filled by hand.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "archive/layout.h"
#include "support/test_support.h"
#include "tool/create/archive_writer.h"

namespace sfx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ArchiveWriter, EmptyArchiveIsEndMarkerAndTrailerEnd) {
  EXPECT_EQ(writeArchive({}), (Bytes{0x1A, 0x00, 0xFE, 0x00}));
}

TEST(ArchiveWriter, OneStoredMemberByteForByte) {
  // CRC-16 of "123456789" is BB3Dh.
  const Bytes archive = writeArchive({storedMember("DIGITS.TXT", test::bytesOf("123456789"), 0x5A21, 0x6B3F)});
  // Fields of several bytes are little-endian, so the date 5A21h appears as 21 5A. The name fills
  // a fixed field of 13 bytes: ten letters here and three zeros.
  const Bytes want = {
      0x1A, 0x02,                                                                 // marker, method
      'D', 'I', 'G', 'I', 'T', 'S', '.', 'T', 'X', 'T', 0, 0, 0,                  // name
      0x09, 0x00, 0x00, 0x00,                                                     // packedSize
      0x21, 0x5A,                                                                 // date
      0x3F, 0x6B,                                                                 // time
      0x3D, 0xBB,                                                                 // crc
      0x09, 0x00, 0x00, 0x00,                                                     // unpackedSize
      '1', '2', '3', '4', '5', '6', '7', '8', '9',                                // data
      0x1A, 0x00, 0xFE, 0x00};
  EXPECT_EQ(archive, want);
}

TEST(ArchiveWriter, FieldsGoWhereTheReaderLooks) {
  // The writer copies these fields as given: it neither unpacks the three bytes nor checks them
  // against the CRC and the unpacked size.
  MemberSpec m;
  m.name = "AB";
  m.method = 11;
  m.packed = {1, 2, 3};
  m.date = 0x1234;
  m.time = 0x5678;
  m.crc = 0x9ABC;
  m.unpackedSize = 0x01CAFFFF;
  const Bytes archive = writeArchive({m, storedMember("C", {})});
  // 29 + 3 for the first member, 29 for the empty second one and 4 for the two closings make 65
  // bytes.
  ASSERT_EQ(archive.size(), 29u + 3 + 29 + 4);
  const MemberHeader h = decodeMemberHeader(archive.data());
  EXPECT_EQ(h.marker, 0x1A);
  EXPECT_EQ(h.method, 11);
  EXPECT_STREQ(h.name, "AB");
  EXPECT_EQ(h.packedSize, 3u);
  EXPECT_EQ(h.date, 0x1234);
  EXPECT_EQ(h.time, 0x5678);
  EXPECT_EQ(h.crc, 0x9ABC);
  EXPECT_EQ(h.unpackedSize, 0x01CAFFFFu);
  // The second header starts right behind the first member's packed data.
  const MemberHeader second = decodeMemberHeader(archive.data() + 32);
  EXPECT_EQ(second.method, 2);
  EXPECT_STREQ(second.name, "C");
  EXPECT_EQ(second.packedSize, 0u);
  EXPECT_EQ(second.crc, 0);
}

TEST(ArchiveWriter, NameFieldIsZeroBehindTheName) {
  const Bytes archive = writeArchive({storedMember("X", {})});
  // The name field spans offsets 2 to 14; X takes offset 2, and the other twelve bytes must be
  // zero.
  for (std::size_t i = 3; i < 15; ++i) EXPECT_EQ(archive[i], 0) << i;
}

TEST(ArchiveWriter, TakesAnyRawNameUpToTwelveBytes) {
  // Length is what gets refused here, not content: twelve letters end at offset 13 and leave
  // offset 14 for the zero that ends the string, while thirteen would leave no room for it.
  for (const std::string name : {"..", "A\\B", "X:Y", "/ETC", "ABCDEFGHIJKL", ""}) {
    const Bytes archive = writeArchive({storedMember(name, {})});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.data() + 2)), name);
    EXPECT_EQ(archive[2 + 12], 0);
  }
  EXPECT_THROW(writeArchive({storedMember("ABCDEFGHIJKLM", {})}), std::invalid_argument);
}

TEST(ArchiveWriter, TrailerRecordsThenTrailerEnd) {
  // A record is FE, type, 16-bit member index, 32-bit length and data. The index 0102h is stored
  // as 02 01, and a record without data still takes its eight bytes.
  const Bytes archive = writeArchive({}, {{1, 0, test::bytesOf("Hi")}, {2, 0x0102, {}}, {7, 3, {0xFF}}});
  const Bytes want = {0x1A, 0x00,                                              // end marker
                      0xFE, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 'H', 'i',  // note for the archive
                      0xFE, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00,            // empty path, member 258
                      0xFE, 0x07, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF,      // unused type
                      0xFE, 0x00};
  EXPECT_EQ(archive, want);
}

TEST(ArchiveWriter, StoredMemberFillsCrcAndSizes) {
  // 70000 does not fit in 16 bits; a size cut to that width would come back as 4464.
  const MemberSpec m = storedMember("A", Bytes(70000, 0x41), 1, 2);
  EXPECT_EQ(m.method, 2);
  EXPECT_EQ(m.unpackedSize, 70000u);
  EXPECT_EQ(m.packed.size(), 70000u);
  EXPECT_EQ(m.date, 1);
  EXPECT_EQ(m.time, 2);
  EXPECT_EQ(storedMember("E", {}).crc, 0);
  EXPECT_EQ(storedMember("D", test::bytesOf("123456789")).crc, 0xBB3D);
}

}  // namespace
}  // namespace sfx::tool
