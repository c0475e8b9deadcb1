// sfxtool keygen, sign and verify through the real programs: a signed file
// checks and still expands, any byte changed in it fails the check, another
// key, no signature and bytes added behind it are told; keys and signatures
// pass to minisign and back; a Windows file signed by us and then with
// Authenticode passes both checks and still expands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/tool_helpers.h"
#include "support/json_reader.h"
#include "support/test_support.h"

namespace sfx::test {
namespace {

// Looked up again as plain text in the signed file to find a byte of the note to change, so it
// must be stored there as it is written here.
constexpr const char* kSignedNote = "Signed and sealed.";

// The Linux tool signs; a tool built without libsodium says so.
bool toolSigns(const ToolWorkspace& w) {
  // Two signs are needed: keygen must know its --help, and verify must not answer that it is
  // missing from the build. NONE.EXE need not exist, since any other error from verify still
  // counts as a tool that signs.
  const ProcessResult r = w.tool({"keygen", "--help"});
  const ProcessResult probe = w.tool({"verify", "NONE.EXE", "-P", "x"});
  return r.exitCode == 0 && probe.err.find("not in this build") == std::string::npos;
}

// The full path of an installed program, or "".
std::string installed(const char* program) {
  // Only these two folders are looked in, not PATH. The first one holding an executable file of
  // that name wins, and callers skip their test on an empty result.
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + program;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// A file of two members and a note, and a key pair without a password.
void makeSignedFile(const ToolWorkspace& w, const std::string& out = "SIGNED.EXE") {
  w.file("in/ALPHA.TXT", "alpha alpha alpha\n");
  w.file("in/BETA.TXT", std::string(3000, 'b'));
  ASSERT_EQ(w.tool({"create", out, "in", "--note", kSignedNote}).exitCode, 0);
  // A key pair already in the workspace is kept, so a further file made there is signed with the
  // same key and k.pub checks both. -W makes the key without a password, which lets sign run with
  // no terminal.
  if (!fileExists(w / "k.key")) {
    ASSERT_EQ(w.tool({"keygen", "-p", "k.pub", "-s", "k.key", "-W"}).exitCode, 0);
  }
  const ProcessResult signedIt = w.tool({"sign", out, "-s", "k.key"});
  ASSERT_EQ(signedIt.exitCode, 0) << signedIt.err;
}

// Searches from the end because the signature's record and its comments lie near the end of the
// file, and the same bytes may also occur earlier, in the program image. A missing text fails the
// test but still returns npos, since a function with a result cannot use ASSERT.
std::size_t lastOf(const std::string& hay, const std::string& needle) {
  const std::size_t at = hay.rfind(needle);
  EXPECT_NE(at, std::string::npos) << "no " << needle;
  return at;
}

TEST(ToolSign, ASignedFileChecksListsItsKeyAndStillExpands) {
  ToolWorkspace w;
  if (!toolSigns(w)) GTEST_SKIP() << "this sfxtool is built without signing";
  makeSignedFile(w);
  // The first line of a minisign public key file ends in the key ID, 16 hexadecimal digits. The ID
  // is read from there because each run makes a new key.
  const std::string keyId = readFile(w / "k.pub").substr(std::string("untrusted comment: minisign public key ").size(), 16);

  const ProcessResult good = w.tool({"verify", "SIGNED.EXE", "-p", "k.pub"});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  // Only the first line is compared. More lines follow it, among them the trusted comment that is
  // looked for further down.
  EXPECT_EQ(good.out.substr(0, good.out.find('\n')), "Good signature by key ID " + keyId + " on SIGNED.EXE");
  EXPECT_EQ(good.err, "");
  // The key's text in place of its file.
  const std::string pub = readFile(w / "k.pub");
  // The key's second line is base64 of 42 bytes: 2 for the algorithm, 8 for the key ID and 32 for
  // the key. That makes 42 / 3 * 4 = 56 characters, without the line break.
  const std::string keyLine = pub.substr(pub.find('\n') + 1, 56);
  EXPECT_EQ(w.tool({"verify", "SIGNED.EXE", "-P", keyLine}).exitCode, 0);

  const ProcessResult listed = w.tool({"list", "SIGNED.EXE"});
  EXPECT_NE(listed.out.find("SIGNED.EXE is signed by key ID " + keyId + " (not verified here"), std::string::npos)
      << listed.out;
  const ProcessResult json = w.tool({"list", "SIGNED.EXE", "--json"});
  EXPECT_NE(json.out.find("\"signatures\": {\"keyId\": \"" + keyId + "\", \"authenticode\": false}"),
            std::string::npos)
      << json.out;

  // Signing again replaces the signature: one record, the same size.
  const std::size_t size = readFile(w / "SIGNED.EXE").size();
  // The same key signs both times, so the message names one key ID twice.
  const ProcessResult again = w.tool({"sign", "SIGNED.EXE", "-s", "k.key", "-t", "second"});
  EXPECT_EQ(again.out, "Signed SIGNED.EXE with key ID " + keyId + " (in place of the signature by key ID " + keyId +
                           ")\n");
  const std::string resigned = readFile(w / "SIGNED.EXE");
  // The comment "second" is shorter than the default one, which holds the file's name and
  // "hashed". The file must therefore shrink, whereas a second record added behind the first would
  // make it grow. That "hashed" is gone shows that the old comment went with the old signature.
  EXPECT_LT(resigned.size(), size);
  EXPECT_EQ(resigned.find("hashed"), std::string::npos);
  EXPECT_NE(w.tool({"verify", "SIGNED.EXE", "-p", "k.pub"}).out.find("Trusted comment: second\n"), std::string::npos);

  // The program reads past the record as the plain format says.
  EXPECT_EQ(w.tool({"test", "SIGNED.EXE"}).exitCode, 0);
  if (!programsAreWindows()) {
    const ProcessResult ran = runProgram({w / "SIGNED.EXE", "out", "/N"}, w.path());
    EXPECT_EQ(ran.exitCode, 0) << ran.out;
    EXPECT_EQ(readFile(w / "out/BETA.TXT"), std::string(3000, 'b'));
  }
}

TEST(ToolSign, AnyByteChangedFailsTheCheck) {
  ToolWorkspace w;
  if (!toolSigns(w)) GTEST_SKIP() << "this sfxtool is built without signing";
  makeSignedFile(w);
  const std::string file = readFile(w / "SIGNED.EXE");
  const Json listing = parseJson(w.tool({"list", "SIGNED.EXE", "--json"}).out);
  // The archive's offset comes from the tool's own listing, because the size of the program image
  // in front of it is not fixed here.
  const std::size_t archive = static_cast<std::size_t>(listing["archiveOffset"].number);
  // The length 4 is needed: without it the string would end at the first zero byte and only two
  // bytes would be searched for.
  const std::size_t record = lastOf(file, std::string("\xFE\xB5\x00\x00", 4));
  struct Place {
    const char* what;
    std::size_t offset;
  };
  // One place in each part of the file, from the image to the last byte. The offsets into the
  // member rest on a header of 29 bytes that starts with a marker and a method byte, with the name
  // from byte 2 on. Plain minisign does not cover the untrusted comment, yet here a change in it
  // has to fail as well. A change to the record's layout or its default comments moves these
  // places.
  const Place places[] = {
      {"image", 200},
      {"image's last byte", archive - 1},
      {"member header", archive + 1},
      {"member name", archive + 3},
      {"member data", archive + 29 + 2},
      {"note", lastOf(file, kSignedNote) + 4},
      {"record head", record + 4},
      {"record's comment", lastOf(file, "SIGNED.EXE\thashed") + 2},
      {"signature", record + 8 + 20 + 40},
      {"global signature", lastOf(file, "signature from sfxtool") - 3 - 10},
      {"untrusted comment", lastOf(file, "signature from sfxtool") + 2},
      {"closing bytes", file.size() - 1},
  };
  for (const Place& p : places) {
    // Each round starts from the untouched file, so a failure belongs to this one place. Flipping
    // one bit always alters the byte and keeps the length, so the offsets stay right.
    std::string changed = file;
    changed[p.offset] = static_cast<char>(changed[p.offset] ^ 0x01);
    writeFile(w / "CHANGED.EXE", changed);
    const ProcessResult r = w.tool({"verify", "CHANGED.EXE", "-p", "k.pub"});
    EXPECT_EQ(r.exitCode, 1) << p.what << ": " << r.out;
    EXPECT_EQ(r.out.find("Good signature"), std::string::npos) << p.what;
    // The wording depends on which part was hit, so only the presence of a message is required.
    EXPECT_NE(r.err, "") << p.what;
  }
}

TEST(ToolSign, AnotherKeyNoSignatureAndAddedBytesAreEachTold) {
  ToolWorkspace w;
  if (!toolSigns(w)) GTEST_SKIP() << "this sfxtool is built without signing";
  makeSignedFile(w);
  ASSERT_EQ(w.tool({"keygen", "-p", "other.pub", "-s", "other.key", "-W"}).exitCode, 0);
  ASSERT_EQ(w.tool({"create", "PLAIN.EXE", "in"}).exitCode, 0);
  writeFile(w / "LONGER.EXE", readFile(w / "SIGNED.EXE") + "more");
  // The size of the signed file is also the offset of the first byte added behind it, which the
  // message for LONGER.EXE has to name.
  const std::size_t end = readFile(w / "SIGNED.EXE").size();

  const ProcessResult other = w.tool({"verify", "SIGNED.EXE", "-p", "other.pub"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_NE(other.err.find("SIGNED.EXE: signed by another key: key ID "), std::string::npos) << other.err;
  const ProcessResult plain = w.tool({"verify", "PLAIN.EXE", "-p", "k.pub"});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_EQ(plain.err, "sfxtool: PLAIN.EXE: not signed: it carries no signature\n");
  const ProcessResult longer = w.tool({"verify", "LONGER.EXE", "-p", "k.pub"});
  EXPECT_EQ(longer.exitCode, 1);
  EXPECT_EQ(longer.err, "sfxtool: LONGER.EXE: 4 bytes at offset " + std::to_string(end) +
                            " behind the signature came after it: it does not cover them\n");
  // Nothing to sign behind bytes that do not belong.
  EXPECT_EQ(w.tool({"sign", "LONGER.EXE", "-s", "k.key"}).exitCode, 2);
  // The password never comes from the command line; without a terminal it is refused.
  EXPECT_EQ(w.tool({"keygen", "-p", "n.pub", "-s", "n.key"}).err,
            "sfxtool: no terminal to ask for the password on: give --password-file FILE\n");
}

TEST(ToolSign, KeysAndSignaturesPassToMinisignAndBack) {
  ToolWorkspace w;
  if (!toolSigns(w)) GTEST_SKIP() << "this sfxtool is built without signing";
  const std::string minisign = installed("minisign");
  if (minisign.empty()) GTEST_SKIP() << "minisign is not installed";
  // A key pair of minisign's signs here; minisign checks what it signed.
  ASSERT_EQ(runProcess({minisign, "-G", "-W", "-p", "m.pub", "-s", "m.key"}, w.path()).exitCode, 0);
  makeSignedFile(w);
  // The file already carries a signature by k.key, and this one takes its place. minisign's check
  // against m.pub below can pass only if the detached signature is the new one.
  ASSERT_EQ(w.tool({"sign", "SIGNED.EXE", "-s", "m.key"}).exitCode, 0);
  // No key is given, as this run only takes the signature out. minisign -Vm looks for the
  // signature in the file's name with .minisig added, so both DETACHED and DETACHED.minisig have
  // to be there afterwards.
  ASSERT_EQ(w.tool({"verify", "SIGNED.EXE", "--detach", "DETACHED"}).exitCode, 0);
  const ProcessResult theirs = runProcess({minisign, "-Vm", "DETACHED", "-p", "m.pub"}, w.path());
  EXPECT_EQ(theirs.exitCode, 0) << theirs.err;

  // A password-protected key made here signs with minisign (the password on
  // its standard input), and its detached signature goes into the file.
  writeFile(w / "pw.txt", "correct horse\n");
  ASSERT_EQ(w.tool({"keygen", "-p", "s.pub", "-s", "s.key", "--password-file", "pw.txt"}).exitCode, 0);
  ASSERT_EQ(w.tool({"create", "OTHER.EXE", "in"}).exitCode, 0);
  const ProcessResult made =
      runProcess({minisign, "-S", "-s", "s.key", "-m", "OTHER.EXE"}, w.path(), "correct horse\n");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // minisign -S has left its signature in OTHER.EXE.minisig. Putting it into the file needs
  // neither the secret key nor the password.
  ASSERT_EQ(w.tool({"sign", "OTHER.EXE", "--minisig", "OTHER.EXE.minisig"}).exitCode, 0);
  const ProcessResult ours = w.tool({"verify", "OTHER.EXE", "-p", "s.pub"});
  EXPECT_EQ(ours.exitCode, 0) << ours.err;
  EXPECT_EQ(w.tool({"test", "OTHER.EXE"}).exitCode, 0);
  // A wrong password is told as one.
  writeFile(w / "bad.txt", "wrong\n");
  EXPECT_NE(w.tool({"sign", "OTHER.EXE", "-s", "s.key", "--password-file", "bad.txt"}).err.find("wrong password"),
            std::string::npos);
}

TEST(ToolSign, AuthenticodeAfterOurSignatureBothCheckAndTheFileStillExpands) {
  const std::string osslsigncode = installed("osslsigncode"), openssl = installed("openssl");
  if (osslsigncode.empty() || openssl.empty()) GTEST_SKIP() << "osslsigncode or openssl missing";
  ToolWorkspace w;
  // The Linux tool signs the Windows file; the tool under test reads it.
  const std::string linuxTool = SFXTOOL_BIN;
  // Signing and verifying go through this Linux tool, while list, test and extract below go
  // through w.tool, which may be a Windows program. The arguments are taken by value so that the
  // program's path can be put in front of them.
  auto native = [&](std::vector<std::string> args) {
    args.insert(args.begin(), linuxTool);
    return runProcess(args, w.path());
  };
  w.file("in/ALPHA.TXT", "alpha\n");
  const ProcessResult made = native({"create", "--target", "windows", "SETUP.EXE", "in"});
  // Has to come before the check of the exit code, or a build without the Windows image would fail
  // here and not be skipped.
  if (made.err.find("carries no self-extractor for windows") != std::string::npos) {
    GTEST_SKIP() << "this build has no Windows image (a sanitizer build)";
  }
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ASSERT_EQ(native({"keygen", "-p", "k.pub", "-s", "k.key", "-W"}).exitCode, 0);
  ASSERT_EQ(native({"sign", "SETUP.EXE", "-s", "k.key"}).exitCode, 0);
  // A throwaway certificate that signs itself, so the same c.crt can serve as the root in
  // osslsigncode's verify below. -nodes leaves its key without a passphrase, so nothing has to be
  // asked for.
  ASSERT_EQ(runProcess({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "c.key", "-out",
                        "c.crt", "-days", "2", "-subj", "/CN=sfx test"},
                       w.path())
                .exitCode,
            0);
  const ProcessResult ossl = runProcess(
      {osslsigncode, "sign", "-certs", "c.crt", "-key", "c.key", "-in", "SETUP.EXE", "-out", "SIGNED.EXE"}, w.path());
  ASSERT_EQ(ossl.exitCode, 0) << ossl.out << ossl.err;

  EXPECT_EQ(runProcess({osslsigncode, "verify", "-CAfile", "c.crt", "SIGNED.EXE"}, w.path()).exitCode, 0);
  // Authenticode adds its own data at the end and changes fields in the program's header after our
  // signature was made. Our check has to allow for exactly that, though it refuses other changed
  // or added bytes.
  const ProcessResult ours = native({"verify", "SIGNED.EXE", "-p", "k.pub"});
  EXPECT_EQ(ours.exitCode, 0) << ours.err;
  EXPECT_NE(ours.out.find("also carries an Authenticode signature"), std::string::npos);
  // Ours after Authenticode would break it: refused.
  EXPECT_NE(native({"sign", "SIGNED.EXE", "-s", "k.key"}).err.find("sign with sfxtool first, then with Authenticode"),
            std::string::npos);

  // list and test tell this on standard output, but extract tells it on standard error.
  const std::string told = "SIGNED.EXE carries an Authenticode signature";
  const ProcessResult listed = w.tool({"list", "SIGNED.EXE"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find(told), std::string::npos) << listed.out;
  const ProcessResult tested = w.tool({"test", "SIGNED.EXE"});
  EXPECT_EQ(tested.exitCode, 0);
  EXPECT_NE(tested.out.find(told), std::string::npos) << tested.out;
  const ProcessResult extracted = w.tool({"extract", "SIGNED.EXE", "-d", "x"});
  EXPECT_EQ(extracted.exitCode, 0);
  EXPECT_NE(extracted.err.find(told), std::string::npos) << extracted.err;
  EXPECT_EQ(readFile(w / "x/ALPHA.TXT"), "alpha\n");
  // The signed file is a Windows program, so it is run only where the tests run Windows programs.
  // Elsewhere the extraction above is what shows that its archive can still be read.
  if (programsAreWindows()) {
    const ProcessResult ran = runProgram({w / "SIGNED.EXE", "out"}, w.path());
    EXPECT_EQ(ran.exitCode, 0) << ran.out;
    EXPECT_EQ(readFile(w / "out/ALPHA.TXT"), "alpha\n");
  }
}

}  // namespace
}  // namespace sfx::test
