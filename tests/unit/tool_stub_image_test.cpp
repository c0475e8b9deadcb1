/*
 * Checks how an image's stub record is found, filled in and read back. Most tests build a small
 * image with fakeImage and hand it to findStubRecord, which returns the offset of the signature or
 * throws UsageError, or to joinStub, which writes the payload offset and program name into the
 * record and puts the archive behind the image. readStubFields then reads the result back, so the
 * writing and reading sides are held to one layout. The last test takes its image from disk
 * instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive/stub_fields.h"
#include "support/test_support.h"
#include "tool/errors.h"
#include "tool/create/stub_image.h"
#include "tool/image/stub_record.h"

namespace sfx::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An image of `before` filler bytes, the stub record as the build leaves it
// (offset 0, name "SFX.EXE"), and `after` filler bytes.
Bytes fakeImage(std::size_t before, std::size_t after) {
  Bytes image(before, 0x90);
  image.insert(image.end(), std::begin(kStubSignature), std::end(kStubSignature));
  // Twenty bytes follow the 16-byte signature: four for the payload offset, thirteen for the name
  // with its NUL, and three that joinStub must leave alone.
  const Bytes rest = {0, 0, 0, 0, 'S', 'F', 'X', '.', 'E', 'X', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  image.insert(image.end(), rest.begin(), rest.end());
  image.insert(image.end(), after, 0xCC);
  return image;
}

TEST(StubRecord, FoundAtItsOffset) {
  EXPECT_EQ(findStubRecord(fakeImage(0, 0)), 0u);
  EXPECT_EQ(findStubRecord(fakeImage(1234, 50)), 1234u);
}

TEST(StubRecord, MustAppearExactlyOnce) {
  EXPECT_THROW(findStubRecord(Bytes(100, 0)), UsageError);
  EXPECT_THROW(findStubRecord({}), UsageError);
  Bytes twice = fakeImage(10, 5);
  const Bytes second = fakeImage(3, 0);
  twice.insert(twice.end(), second.begin(), second.end());
  EXPECT_THROW(findStubRecord(twice), UsageError);
  // A signature alone, with the record's fields cut off by the end.
  Bytes cut = fakeImage(8, 0);
  // The signature at 8 is still whole here; only the last of the record's 36 bytes is gone, and
  // that is enough to refuse it.
  cut.resize(cut.size() - 1);
  EXPECT_THROW(findStubRecord(cut), UsageError);
  // One byte off: a near copy of the signature does not count.
  Bytes near = fakeImage(0, 0);
  // With no filler in front, index 15 is the signature's last byte, so a comparison that stops
  // early would be caught.
  near[15] ^= 1;
  EXPECT_THROW(findStubRecord(near), UsageError);
}

TEST(StubRecord, JoinFillsBothFieldsAndAppendsTheArchive) {
  const Bytes image = fakeImage(6867 - 36 - 100, 100);
  ASSERT_EQ(image.size(), 6867u);
  const Bytes archive = {0x1A, 0x00, 0xFE, 0x00};
  const Bytes file = joinStub(image, archive, "TOVEKSET.EXE");
  ASSERT_EQ(file.size(), image.size() + archive.size());
  EXPECT_TRUE(std::equal(archive.begin(), archive.end(), file.begin() + 6867));
  const std::size_t at = 6867 - 36 - 100;
  // payloadOffset 6867 = 1AD3h, little-endian.
  EXPECT_EQ(file[at + 16], 0xD3);
  EXPECT_EQ(file[at + 17], 0x1A);
  EXPECT_EQ(file[at + 18], 0x00);
  EXPECT_EQ(file[at + 19], 0x00);
  EXPECT_EQ(std::memcmp(file.data() + at + 20, "TOVEKSET.EXE\0", 13), 0);
  // Nothing else of the image changes.
  for (std::size_t i = 0; i < image.size(); ++i) {
    // Only 17 bytes may differ, 4 of offset and 13 of name, which are at + 16 up to at + 32.
    if (i < at + 16 || i >= at + 33) {
      EXPECT_EQ(file[i], image[i]) << i;
    }
  }
  const StubFields fields = readStubFields(file);
  EXPECT_EQ(fields.payloadOffset, 6867u);
  EXPECT_STREQ(fields.selfName, "TOVEKSET.EXE");
}

TEST(StubRecord, ShorterNameLeavesNoTailOfTheOldOne) {
  const Bytes once = joinStub(fakeImage(4, 4), {}, "LONGNAME.EXE");
  const Bytes again = joinStub(Bytes(once.begin(), once.end()), {}, "A");
  // Compares all 13 bytes, because the string check below stops at the first NUL and would miss
  // leftovers of LONGNAME.EXE.
  EXPECT_EQ(std::memcmp(again.data() + 4 + 20, "A\0\0\0\0\0\0\0\0\0\0\0\0", 13), 0);
  EXPECT_STREQ(readStubFields(again).selfName, "A");
}

TEST(StubRecord, SelfNameMustFitTwelveBytes) {
  EXPECT_NO_THROW(joinStub(fakeImage(0, 0), {}, "ABCDEFGH.EXE"));
  // Thirteen characters would leave no room for the NUL; the twelve above just fit.
  EXPECT_THROW(joinStub(fakeImage(0, 0), {}, "ABCDEFGHI.EXE"), UsageError);
  EXPECT_THROW(joinStub(fakeImage(0, 0), {}, ""), UsageError);
  // The explicit length keeps the NUL inside the string; a reader of the record would take such a
  // name as "A".
  EXPECT_THROW(joinStub(fakeImage(0, 0), {}, std::string("A\0B", 3)), UsageError);
  // The name is fine here, so the refusal comes from the image having no record.
  EXPECT_THROW(joinStub(Bytes(64, 0), {}, "A.EXE"), UsageError);
}

TEST(StubRecord, LoadsAnOverrideFile) {
  test::TempDir dir;
  const Bytes image = fakeImage(3, 3);
  test::writeFile(dir / "stub", test::stringOf(image));
  EXPECT_EQ(loadStubImage(dir / "stub"), image);
  EXPECT_THROW(loadStubImage(dir / "missing"), IoError);
}

}  // namespace
}  // namespace sfx::tool
