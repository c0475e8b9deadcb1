// The sfxtool program run as a process: create, join, and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "archive/layout.h"
#include "archive/stub_fields.h"
#include "support/test_support.h"
#include "tool/create/dos_time.h"
#include "tool/image/stub_record.h"

namespace sfx::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A stand-in for the self-extractor: filler with one stub record in it. It
// lets these tests check what sfxtool writes whatever the real image holds.
std::string writeFakeStub(const TempDir& dir) {
  // The finished image is 336 bytes: 2 + 98 of filler, 16 of signature, 20 for the fields and 200
  // more of filler. VerboseTellsTheImageSize expects that number, so a change of any length here
  // must be made there too.
  std::string image = "MZ" + std::string(98, '\x90');
  image.append(reinterpret_cast<const char*>(kStubSignature), sizeof kStubSignature);
  // The length is given outright because the text begins with a NUL, at which a plain C string
  // would end. It counts 4 zero bytes, the 7 of SFX.EXE and 9 zeros of padding, 20 in all.
  image.append(std::string("\0\0\0\0SFX.EXE\0\0\0\0\0\0\0\0\0", 20));
  image.append(200, '\xCC');
  writeFile(dir / "stub.bin", image);
  return dir / "stub.bin";
}

// The arguments are taken by value, so putting the program in front does not change the caller's
// list. The tool runs inside the temporary folder, which is why the tests can pass bare relative
// names and expect them unchanged in messages.
ProcessResult sfxtool(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), sfxtoolProgram());
  return runProgram(args, dir.path());
}

// The mask drops the file type bits that st_mode also holds, so the result compares directly with
// a number such as 0755.
mode_t modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Sets the access and the modification time alike. A failed ASSERT leaves only this helper, not
// the test that called it, and it needs the void return type.
void setMtime(const std::string& path, std::time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Changes only a to z and passes other bytes through, so the result does not hang on the locale.
// The self-name test uses it to work out when a stored name is merely the output name in capitals.
std::string upperCasedAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// The members of a bare archive, walked as the reader walks them.
std::vector<MemberHeader> headersOf(const Bytes& archive) {
  std::vector<MemberHeader> headers;
  std::size_t at = 0;
  // The second byte of a header is its method, and 0 there is the end marker. The bytes 1A 00 FE
  // 00 therefore give no headers, and the bound on at + 2 keeps the look at that byte inside the
  // archive.
  while (at + 2 <= archive.size() && archive[at + 1] != 0) {
    // A header cut short ends the walk without being counted. The test has to stand before the
    // decoding, which is given a bare pointer and no length.
    if (at + kMemberHeaderBytes > archive.size()) break;
    headers.push_back(decodeMemberHeader(archive.data() + at));
    // Packed data follows its header directly, so the next header lies 29 bytes plus the packed
    // size further on. A stored 9-byte file moves the walk by 38.
    at += kMemberHeaderBytes + headers.back().packedSize;
  }
  return headers;
}

TEST(ToolCreate, BareArchiveHoldsTheFilesWithTheirTimes) {
  TempDir dir;
  ::mkdir((dir / "in").c_str(), 0755);
  writeFile(dir / "in/b.txt", "bee");
  writeFile(dir / "in/A.DAT", "123456789");
  writeFile(dir / "in/zz", "");
  ::mkdir((dir / "in/sub").c_str(), 0755);
  writeFile(dir / "in/sub/IGNORED.TXT", "not stored: folders are not walked");
  // DOS times count in steps of two seconds. 0x6B2E is 13:25:28, so the files are stamped 13:25:29
  // and the headers below must hold the even second before it, not the one after.
  const std::time_t when = tool::fromDosDateTime({0x5A21, 0x6B2E}) + 1;  // an odd second
  for (const char* f : {"in/b.txt", "in/A.DAT", "in/zz"}) setMtime(dir / f, when);

  // For the old program alone: today's archive, byte for byte.
  const ProcessResult r = sfxtool(dir, {"create", "out.bin", "in", "--bare", "--dos"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The subfolder made above is left out but counted in this line, and the exit code is 0 all the
  // same. The text is compared whole, so any further message would fail the test.
  EXPECT_EQ(r.err, "sfxtool: 1 subfolder not packed; use --paths\n");
  const Bytes archive = bytesOf(readFile(dir / "out.bin"));
  // The checks below look back as far as four bytes from the end, so a shorter archive has to stop
  // the test here.
  ASSERT_GE(archive.size(), 4u);
  EXPECT_EQ(archive.front(), 0x1A);
  EXPECT_EQ(archive[archive.size() - 2], 0xFE);
  EXPECT_EQ(archive.back(), 0x00);
  // A bare archive is data and not a program, so no execute bit may be set for owner, group or
  // others.
  EXPECT_EQ(modeOf(dir / "out.bin") & 0111, 0u);

  const std::vector<MemberHeader> headers = headersOf(archive);
  ASSERT_EQ(headers.size(), 3u);
  // Sorted by name, byte for byte: capitals first.
  EXPECT_STREQ(headers[0].name, "A.DAT");
  EXPECT_STREQ(headers[1].name, "B.TXT");
  EXPECT_STREQ(headers[2].name, "ZZ");
  // 0xBB3D is the well-known check value of CRC-16/ARC for the text 123456789, which is why A.DAT
  // holds just those digits. It ties the header to the standard sum and not merely to the tool's
  // own arithmetic.
  EXPECT_EQ(headers[0].crc, 0xBB3D);
  EXPECT_EQ(headers[0].unpackedSize, 9u);
  EXPECT_EQ(headers[0].packedSize, 9u);
  // An empty file is still a member. It adds a header and no data, so the end marker comes
  // straight after the header of ZZ.
  EXPECT_EQ(headers[2].unpackedSize, 0u);
  for (const MemberHeader& h : headers) {
    EXPECT_EQ(h.method, 2);
    EXPECT_EQ(h.date, 0x5A21);
    EXPECT_EQ(h.time, 0x6B2E);
  }
  // End marker then trailer end, right behind the last member.
  const Bytes tail(archive.end() - 4, archive.end());
  EXPECT_EQ(tail, (Bytes{0x1A, 0x00, 0xFE, 0x00}));
  // Three headers of 29 bytes, then 9 bytes for A.DAT, 3 for B.TXT, none for ZZ and 4 for the
  // ending make 103. The exact sum shows that nothing else, such as padding or extra records, was
  // written with --dos.
  EXPECT_EQ(archive.size(), 3 * 29 + 9 + 3 + 0 + 4u);
}

// Packs one file twice, behind the stub and bare, and expects the first output to be the image
// followed by the second output. This holds only as long as create gives the same archive bytes
// for the same input.
TEST(ToolCreate, FillsTheStubFieldsInFrontOfTheArchive) {
  TempDir dir;
  const std::string stub = writeFakeStub(dir);
  writeFile(dir / "a.txt", "hello");
  ASSERT_EQ(sfxtool(dir, {"create", "setup.exe", "a.txt", "--stub", stub}).exitCode, 0);
  ASSERT_EQ(sfxtool(dir, {"create", "bare.bin", "a.txt", "--bare"}).exitCode, 0);
  const Bytes image = bytesOf(readFile(stub));
  const Bytes file = bytesOf(readFile(dir / "setup.exe"));
  const Bytes bare = bytesOf(readFile(dir / "bare.bin"));

  const StubFields fields = tool::readStubFields(file);
  EXPECT_EQ(fields.payloadOffset, image.size());
  EXPECT_STREQ(fields.selfName, "SETUP.EXE");
  // The sizes must agree before the bytes are compared, because std::equal is given only the start
  // of the second range and would read past the end of a shorter file.
  ASSERT_EQ(file.size(), image.size() + bare.size());
  EXPECT_TRUE(std::equal(bare.begin(), bare.end(), file.begin() + static_cast<std::ptrdiff_t>(image.size())));
  EXPECT_EQ(modeOf(dir / "setup.exe"), 0755u);

  // Gives the stub in the other spelling, with an equals sign. A name given with --name keeps its
  // case, so Run.Me comes back as typed, while the name made from setup.exe above was put in
  // capitals.
  ASSERT_EQ(sfxtool(dir, {"create", "other.exe", "a.txt", "--stub=" + stub, "--name", "Run.Me"}).exitCode, 0);
  EXPECT_STREQ(tool::readStubFields(bytesOf(readFile(dir / "other.exe"))).selfName, "Run.Me");
}

TEST(ToolCreate, UsesTheRealSelfExtractorByDefault) {
  const Bytes image = bytesOf(readFile(sfxImage()));
  // Looks for the signature before anything is created. GTEST_SKIP returns from the test, so
  // without a stub record in the image none of the checks below run.
  if (std::search(image.begin(), image.end(), std::begin(kStubSignature), std::end(kStubSignature)) == image.end()) {
    GTEST_SKIP() << "this build's sfx image carries no stub record yet";
  }
  TempDir dir;
  writeFile(dir / "a.txt", "hello");
  const ProcessResult r = sfxtool(dir, {"create", "x.exe", "a.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes file = bytesOf(readFile(dir / "x.exe"));
  const StubFields fields = tool::readStubFields(file);
  EXPECT_EQ(fields.payloadOffset, image.size());
  EXPECT_STREQ(fields.selfName, "X.EXE");
  // Follows the offset as written in the record and must land on 1A, the byte that begins a member
  // header. This shows that the recorded number and the real place of the archive agree.
  EXPECT_EQ(file[fields.payloadOffset], 0x1A);
}

TEST(ToolCreate, VerboseTellsTheImageSize) {
  TempDir dir;
  writeFile(dir / "a.txt", "hello");
  // The size is measured from the image file of the build, while the tool reports the image it
  // carries. The two agree only if the tool was built with this same image.
  const std::size_t size = readFile(sfxImage()).size();
  // Then the line of each member.
  const std::string member = "A.TXT         2 stored           5 ->          5  100%\n";
  ProcessResult r = sfxtool(dir, {"create", "x.exe", "a.txt", "-v"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "image: " + std::to_string(size) + " bytes, built in\n" + member);
  const std::string stub = writeFakeStub(dir);
  r = sfxtool(dir, {"create", "y.exe", "a.txt", "--verbose", "--stub", stub});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // 336 is the length of the image that writeFakeStub makes. The path is shown as it was given on
  // the command line, here with the temporary folder in front.
  EXPECT_EQ(r.out, "image: 336 bytes, from " + stub + "\n" + member);
  r = sfxtool(dir, {"create", "z.bin", "a.txt", "-v", "--bare"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "image: none (--bare)\n" + member);
  // Without it, create says nothing.
  r = sfxtool(dir, {"create", "w.exe", "a.txt"});
  EXPECT_EQ(r.out, "");
}

TEST(ToolCreate, CarriesTheImageInsideItself) {
  // A copy of the tool alone in a folder, with no self-extractor beside it,
  // still makes a file that runs.
  TempDir dir;
  // Writing the bytes to a new file does not carry over the execute permission, hence the chmod
  // that follows.
  writeFile(dir / "sfxtool", readFile(sfxtoolProgram()));
  ::chmod((dir / "sfxtool").c_str(), 0755);
  writeFile(dir / "a.txt", "hello");
  // Calls runProgram directly, since the sfxtool helper would put the built program in front and
  // the copy would not be tested.
  const ProcessResult made = runProgram({dir / "sfxtool", "create", "x.exe", "a.txt"}, dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ::chmod((dir / "x.exe").c_str(), 0755);
  const ProcessResult ran = runProgram({dir / "x.exe", "out"}, dir.path());
  EXPECT_EQ(ran.exitCode, 0) << ran.out;
  EXPECT_EQ(readFile(dir / "out/a.txt"), "hello");
}

TEST(ToolCreate, TargetNamesASystem) {
  TempDir dir;
  writeFile(dir / "a.txt", "hello");
  // One system that is not supported, one name cut short, which must not pass as an abbreviation
  // of linux, and one empty value. Each must be answered with the values that are allowed.
  for (const char* target : {"dos", "linu", ""}) {
    const ProcessResult r = sfxtool(dir, {"create", "x.exe", "a.txt", "--target", target});
    EXPECT_EQ(r.exitCode, 2) << target;
    EXPECT_NE(r.err.find("--target takes linux or windows"), std::string::npos) << r.err;
  }
  // Here the option stands last with no value behind it, and join must refuse it as a usage error
  // too. The check after it covers the create runs above as well, as they all name x.exe as
  // output.
  EXPECT_EQ(sfxtool(dir, {"join", "a.txt", "x.exe", "--target"}).exitCode, 2);
  EXPECT_FALSE(fileExists(dir / "x.exe"));
  // A stub that is neither system's program is taken as it is, as without
  // --target.
  const std::string stub = writeFakeStub(dir);
  EXPECT_EQ(sfxtool(dir, {"create", "x.exe", "a.txt", "--target", "linux", "--stub", stub}).exitCode, 0);
  // The systems' names in any case, as they spell themselves.
  for (const char* target : {"Linux", "LINUX", "Windows", "wINDOWS"}) {
    const ProcessResult r = sfxtool(dir, {"create", "y.exe", "a.txt", "--target", target, "--stub", stub, "-f"});
    EXPECT_EQ(r.exitCode, 0) << target << r.err;
  }
}

TEST(ToolCreate, MethodsGoByNumberOrByTheListingsName) {
  TempDir dir;
  // The long run of one letter gives the packing methods something to shrink. The header must
  // carry the method asked for, whether it was given as a number or as a name in any case.
  writeFile(dir / "a.txt", std::string(5000, 'a') + "tail");
  const std::pair<const char*, int> cases[] = {
      {"stored", 2}, {"2", 2}, {"dict", 10}, {"DICT", 10}, {"10", 10}, {"slide", 11}, {"Slide", 11}, {"11", 11},
  };
  for (const auto& [method, number] : cases) {
    const ProcessResult r = sfxtool(dir, {"create", "out.bin", "a.txt", "--bare", "--method", method, "-f"});
    ASSERT_EQ(r.exitCode, 0) << method << r.err;
    // Using at(0) makes an archive without members throw, which gtest reports as a failure, where
    // a plain index would read outside the vector.
    EXPECT_EQ(headersOf(bytesOf(readFile(dir / "out.bin"))).at(0).method, number) << method;
  }
}

// Making the file in one step and making it from a bare archive with join must give the same
// bytes.
TEST(ToolJoin, EqualsCreateOutput) {
  TempDir dir;
  const std::string stub = writeFakeStub(dir);
  writeFile(dir / "one.txt", "1");
  writeFile(dir / "two.txt", "22");
  // The name is fixed on both sides because it would otherwise be made from each output name, and
  // MADE.EXE and JOINED.EXE would differ inside the stub record.
  ASSERT_EQ(sfxtool(dir, {"create", "made.exe", "one.txt", "two.txt", "--stub", stub, "--name", "GO.EXE"}).exitCode,
            0);
  ASSERT_EQ(sfxtool(dir, {"create", "arc.bin", "one.txt", "two.txt", "--bare"}).exitCode, 0);
  const ProcessResult r = sfxtool(dir, {"join", "arc.bin", "joined.exe", "--name", "GO.EXE", "--stub", stub});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readFile(dir / "joined.exe"), readFile(dir / "made.exe"));
  EXPECT_EQ(modeOf(dir / "joined.exe"), 0755u);

  // Without --name, the output go.exe gives the name GO.EXE by itself, so the file must again
  // equal the one made with that name spelled out.
  ASSERT_EQ(sfxtool(dir, {"join", "arc.bin", "go.exe", "--stub", stub}).exitCode, 0);
  EXPECT_EQ(readFile(dir / "go.exe"), readFile(dir / "made.exe"));
}

TEST(ToolJoin, TakesOnlyABareArchive) {
  TempDir dir;
  const std::string stub = writeFakeStub(dir);
  writeFile(dir / "a.txt", "a");
  ASSERT_EQ(sfxtool(dir, {"create", "made.exe", "a.txt", "--stub", stub}).exitCode, 0);
  writeFile(dir / "empty.bin", "");
  writeFile(dir / "text.txt", "just some text\n");
  writeFile(dir / "dos.exe", "MZ" + std::string(600, '\x90'));
  // It begins with 1A as a member does and, at 42 bytes, is longer than a header. So neither the
  // first byte nor the length is the reason to refuse it, and the byte 63h in the method's place
  // has to be noticed.
  writeFile(dir / "bad.bin", std::string("\x1A\x63", 2) + std::string(40, 'x'));
  // The length 4 is needed because the ending holds a NUL as its second byte.
  writeFile(dir / "none.bin", std::string("\x1A\x00\xFE\x00", 4));
  struct Case {
    std::string archive;
    int exitCode;
    std::string err;
  };
  const std::string notArchive = " is not an archive: it does not begin with a member header or an end marker\n";
  const std::string already = " is a self-extracting file already; join takes a bare archive, as create --bare writes it\n";
  // The case that succeeds must stay last. It leaves out.exe behind, and every refused case checks
  // that this file does not exist.
  const Case cases[] = {
      {"missing.bin", 2, "sfxtool: cannot find the archive missing.bin\n"},
      {"empty.bin", 2, "sfxtool: empty.bin" + notArchive},
      {"text.txt", 2, "sfxtool: text.txt" + notArchive},
      {"bad.bin", 2, "sfxtool: bad.bin" + notArchive},
      {"made.exe", 2, "sfxtool: made.exe" + already},
      {"dos.exe", 2, "sfxtool: dos.exe" + already},
      // An archive with no members is an archive all the same.
      {"none.bin", 0, ""},
  };
  for (const Case& c : cases) {
    const ProcessResult r = sfxtool(dir, {"join", c.archive, "out.exe", "--stub", stub});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.archive;
    EXPECT_EQ(r.err, c.err) << c.archive;
    EXPECT_EQ(fileExists(dir / "out.exe"), c.exitCode == 0) << c.archive;
  }
}

TEST(ToolCreate, BadNamesAreRefusedAndNothingIsWritten) {
  TempDir dir;
  const std::string stub = writeFakeStub(dir);
  writeFile(dir / "good.txt", "g");
  // In turn: ten characters before the dot, four after it, two dots, a space, a plus sign, and
  // nothing before the dot. Each is given beside good.txt, so one bad name has to stop the whole
  // run.
  for (const char* bad : {"longername.txt", "a.text", "two.dots.x", "sp ace", "plus+.c", ".hidden"}) {
    writeFile(dir / bad, "x");
    // With --dos a name that is not 8.3 is an error. Without it, create makes short names, and
    // these inputs would not test the refusal.
    const ProcessResult r = sfxtool(dir, {"create", "out.exe", "good.txt", bad, "--stub", stub, "--dos"});
    EXPECT_EQ(r.exitCode, 2) << bad;
    EXPECT_EQ(r.err.rfind("sfxtool: ", 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, bad)) << r.err;
    EXPECT_TRUE(contains(r.err, "8.3")) << r.err;
    EXPECT_FALSE(fileExists(dir / "out.exe")) << bad;
  }
}

TEST(ToolCreate, FailureLeavesAnExistingOutputUntouched) {
  TempDir dir;
  writeFile(dir / "out.bin", "previous");
  writeFile(dir / "toolongname", "x");
  // The old content is text that create would not write, so finding it afterwards shows that the
  // output was neither replaced nor cut short.
  EXPECT_EQ(sfxtool(dir, {"create", "out.bin", "toolongname", "--bare"}).exitCode, 2);
  EXPECT_EQ(readFile(dir / "out.bin"), "previous");
  EXPECT_EQ(listTree(dir.path()).size(), 2u);  // no temporary file left behind
}

TEST(ToolCreate, FileLargerThanTheFormatAllowsIsRefused) {
  TempDir dir;
  // The largest size allowed and one byte more. The files are stretched with ftruncate, so they
  // read as zeros and their 30 million bytes need not be written out.
  for (const auto& f : {std::pair{"max.bin", off_t{30081023}}, {"over.bin", off_t{30081024}}}) {
    const int fd = ::open((dir / f.first).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, f.second), 0);
    ::close(fd);
  }
  // The refused file goes first, because the check that out.bin is absent would fail once the run
  // with max.bin has written it.
  const ProcessResult over = sfxtool(dir, {"create", "out.bin", "over.bin", "--bare", "--dos"});
  EXPECT_EQ(over.exitCode, 2);
  EXPECT_TRUE(contains(over.err, "over.bin")) << over.err;
  EXPECT_TRUE(contains(over.err, "30081023")) << over.err;
  EXPECT_FALSE(fileExists(dir / "out.bin"));

  const ProcessResult max = sfxtool(dir, {"create", "out.bin", "max.bin", "--bare", "--dos"});
  ASSERT_EQ(max.exitCode, 0) << max.err;
  const Bytes head = bytesOf(readFile(dir / "out.bin").substr(0, kMemberHeaderBytes));
  EXPECT_EQ(decodeMemberHeader(head.data()).unpackedSize, 30081023u);
}

TEST(ToolCreate, DuplicateNamesAreRefused) {
  TempDir dir;
  ::mkdir((dir / "x").c_str(), 0755);
  ::mkdir((dir / "y").c_str(), 0755);
  writeFile(dir / "x/read.me", "1");
  // Stored names are in capitals and the folders x and y are not part of them here, so both files
  // would become READ.ME. The message has to name both paths for the user to tell them apart.
  writeFile(dir / "y/READ.ME", "2");
  const ProcessResult r = sfxtool(dir, {"create", "out.bin", "x", "y", "--bare", "--dos"});
  EXPECT_EQ(r.exitCode, 2);
  const std::string err = withSlashes(r.err);
  EXPECT_TRUE(contains(err, "x/read.me") && contains(err, "y/READ.ME") && contains(err, "READ.ME")) << r.err;
  EXPECT_FALSE(fileExists(dir / "out.bin"));
  // The same file given twice is a duplicate as well.
  EXPECT_EQ(sfxtool(dir, {"create", "out.bin", "x/read.me", "x/read.me", "--bare", "--dos"}).exitCode, 2);
}

TEST(ToolCreate, SelfNameIsMadeFromOutAsShortNamesAreOrGiven) {
  TempDir dir;
  const std::string stub = writeFakeStub(dir);
  writeFile(dir / "a.txt", "a");
  // The first two fit once put in capitals. The others keep six characters, a tilde and a number
  // before the extension: verylongname gives VERYLO~1, and two.dots loses its inner dot and gives
  // TWODOT~1.
  const std::pair<const char*, const char*> names[] = {
      {"setup.exe", "SETUP.EXE"}, {"Run", "RUN"}, {"verylongname.exe", "VERYLO~1.EXE"},
      {"usr-share-doc-backup.exe", "USR-SH~1.EXE"}, {"two.dots.exe", "TWODOT~1.EXE"},
  };
  for (const auto& [out, selfName] : names) {
    const ProcessResult r = sfxtool(dir, {"create", out, "a.txt", "--stub", stub});
    ASSERT_EQ(r.exitCode, 0) << out << r.err;
    // A name made is said once.
    const std::string told = std::string("sfxtool: the file knows itself as ") + selfName +
                             ", a short name made from " + out + "; give another with --name NAME.EXE\n";
    // The notice is expected only where more than the case has changed. For setup.exe standard
    // error must be empty, for two.dots.exe it must hold the whole sentence.
    EXPECT_EQ(r.err, std::string(selfName) == upperCasedAscii(out) ? "" : told) << out;
    EXPECT_STREQ(tool::readStubFields(bytesOf(readFile(dir / out))).selfName, selfName) << out;
  }
  // A name given outright is not shortened as a made one is: nine characters before the dot are
  // refused.
  EXPECT_EQ(sfxtool(dir, {"create", "x.exe", "a.txt", "--stub", stub, "--name", "ABCDEFGHI.EXE"}).exitCode, 2);
  // The loop above has already written verylongname.exe, hence -f. The given name must win over
  // VERYLO~1.EXE.
  ASSERT_EQ(sfxtool(dir, {"create", "verylongname.exe", "a.txt", "--stub", stub, "--name", "V.EXE", "-f"}).exitCode, 0);
  EXPECT_STREQ(tool::readStubFields(bytesOf(readFile(dir / "verylongname.exe"))).selfName, "V.EXE");
}

TEST(ToolCreate, PackedMethodsEitherWorkOrFailCleanly) {
  TempDir dir;
  writeFile(dir / "a.txt", std::string(5000, 'a') + "tail");
  for (const char* method : {"10", "11"}) {
    const ProcessResult r = sfxtool(dir, {"create", "out.bin", "a.txt", "--bare", "--method", method});
    // Both outcomes pass, but each in full: success must put the method number in the second byte
    // of the archive, and failure must name the method and leave no file. The output is removed
    // after a success so that the next pass cannot find it.
    if (r.exitCode == 0) {
      const Bytes archive = bytesOf(readFile(dir / "out.bin"));
      EXPECT_EQ(archive[1], std::stoi(method));
      ::unlink((dir / "out.bin").c_str());
    } else {
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_TRUE(contains(r.err, std::string("method ") + method)) << r.err;
      EXPECT_FALSE(fileExists(dir / "out.bin"));
    }
  }
  // auto never does worse than storing.
  const ProcessResult r = sfxtool(dir, {"create", "auto.bin", "a.txt", "--bare", "--method", "auto"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const MemberHeader h = headersOf(bytesOf(readFile(dir / "auto.bin"))).at(0);
  EXPECT_TRUE(h.method == 2 || h.method == 10 || h.method == 11);
  // 5004 is the length of the file itself, 5000 letters and the word tail, and so the packed size
  // that storing would give.
  EXPECT_LE(h.packedSize, 5004u);
  EXPECT_EQ(h.unpackedSize, 5004u);
  EXPECT_EQ(sfxtool(dir, {"create", "out.bin", "a.txt", "--bare", "--method", "3"}).exitCode, 2);
}

TEST(ToolCli, UsageErrorsAndIoErrors) {
  TempDir dir;
  writeFile(dir / "a.txt", "a");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Exit code 2 stands for a command line that cannot be carried out, a missing input included.
  // Code 7 is expected where the output folder or the stub file cannot be opened.
  const Case cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"create"}, 2},
      {{"create", "out.bin"}, 2},
      {{"create", "out.bin", "missing.txt", "--bare"}, 2},
      {{"create", "out.bin", "a.txt", "--bare", "--colour"}, 2},
      {{"create", "out.bin", "a.txt", "--name"}, 2},
      {{"join", "a.txt"}, 2},
      {{"join", "a.txt", "out.exe", "--bare"}, 2},
      {{"create", "no/such/folder/out.bin", "a.txt", "--bare"}, 7},
      {{"create", "out.exe", "a.txt", "--stub", "missing.stub"}, 7},
  };
  for (const Case& c : cases) {
    const ProcessResult r = sfxtool(dir, c.args);
    // The arguments are joined into one text for the failure messages, as the exit code alone
    // would not tell which case went wrong.
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(r.exitCode, c.exitCode) << shown << r.err;
    EXPECT_EQ(r.err.rfind("sfxtool: ", 0), 0u) << shown << r.err;
  }
  // Only a.txt may remain, so none of the failed runs left an output or a temporary file.
  EXPECT_EQ(listTree(dir.path()).size(), 1u);
}

TEST(ToolCli, HelpGoesToStandardOutput) {
  TempDir dir;
  const ProcessResult r = sfxtool(dir, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(contains(r.out, "sfxtool create [--name NAME.EXE]")) << r.out;
  // The line break and the indent are part of the expected text, so wrapping the usage differently
  // breaks this check.
  EXPECT_TRUE(contains(r.out, "sfxtool join [--name NAME.EXE] [--target SYSTEM] [--stub FILE] [-f]\n"
                              "               ARCHIVE OUT")) << r.out;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace sfx::test
