// sfxtool keygen, sign and verify, with libsodium.
#include "tool/cli/trust_commands.h"

#include <iostream>
#include <optional>

#include "platform/host_files.h"
#include "platform/host_platform.h"
#include "platform/host_secrets.h"
#include "tool/errors.h"
#include "tool/inspect/input_file.h"
#include "tool/inspect/locate.h"
#include "tool/text/shown_text.h"
#include "tool/trust/signed_layout.h"
#include "tool/trust/signing/minisign_format.h"

namespace sfx::tool {

bool signingBuilt() { return true; }

namespace {

// The exit code of verify for whatever keeps a file from passing: a damaged archive, no signature,
// another key, a bad signature, or bytes behind it.
constexpr int kExitBadSignature = 1;

// The last option given with this id, or null when there is none; the loop runs to the end so that
// a later one wins. The pointer leads into `line` and is good only as long as that is.
const GivenOption* option(const CommandLine& line, int id) {
  const GivenOption* found = nullptr;
  for (const GivenOption& o : line.options) {
    if (o.id == id) found = &o;
  }
  return found;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string onlyOperand(const CommandLine& line, const char* command) {
  if (line.operands.empty()) throw CommandLineError("no FILE given", command);
  if (line.operands.size() > 1) throw CommandLineError("one FILE only, not " + shownName(line.operands[1]), command);
  return line.operands[0];
}

// The password: the first line of --password-file, or typed at the terminal.
std::string password(const CommandLine& line, const std::string& prompt, bool confirm) {
  if (const GivenOption* file = option(line, kPasswordFile)) {
    std::string content = text(readWholeFile(file->value));
    // Just the first line counts, without its line ending: "abc\r\nmore" is cut to "abc\r" and
    // then to "abc". A file with no newline is used whole, less one carriage return at its end.
    const std::size_t end = content.find('\n');
    if (end != std::string::npos) content.resize(end);
    if (!content.empty() && content.back() == '\r') content.pop_back();
    return content;
  }
  std::string typed;
  if (!readHiddenLine(prompt, typed)) {
    throw UsageError("no terminal to ask for the password on: give --password-file FILE");
  }
  // Asked twice only for a new key, where a slip of the finger would lock the key under a password
  // nobody knows. When opening an existing key, a wrong password shows at once.
  if (confirm) {
    std::string again;
    readHiddenLine("The password again: ", again);
    if (again != typed) throw UsageError("the two passwords differ");
  }
  return typed;
}

// A file to sign or verify: its bytes, where its archive is, and what
// stands around its signature.
struct SignedFile {
  std::vector<std::uint8_t> bytes;
  LocatedArchive where;
  SignedLayout layout;
};

// The path is read whole into memory and also opened through the host to locate the archive. The
// layout is then read from the bytes in memory, starting at the offset the host found, so its
// offsets index `bytes` directly.
SignedFile readSignedFile(const std::string& path) {
  SignedFile file;
  file.bytes = readWholeFile(path);
  HostOptions options;
  options.output = ConsoleOutput::Discarded;
  options.input = ConsoleInput::Ended;
  HostPlatform host(options);
  file.where = locateArchive(host, path);
  MemoryBytes source(file.bytes);
  file.layout = readSignedLayout(source, file.where.payloadOffset);
  return file;
}

std::string strayWords(const SignedLayout& layout) {
  return std::to_string(layout.strayBytes) + (layout.strayBytes == 1 ? " byte" : " bytes") + " at offset " +
         std::to_string(layout.strayOffset);
}

// The caller must have made sure that -p or -P was given: without -P, the -p option is used with
// no test for null. runVerify calls this only when one of them is there.
PublicKey publicKeyOf(const CommandLine& line) {
  const GivenOption* file = option(line, kPublicKeyFile);
  const GivenOption* key = option(line, kPublicKeyText);
  if (file != nullptr && key != nullptr) throw CommandLineError("-p and -P: give the public key once", "verify");
  if (key != nullptr) return parsePublicKeyText(key->value);
  return parsePublicKeyFile(text(readWholeFile(file->value)), file->value);
}

}  // namespace

// Everything that can be refused is refused before the key pair is made: missing options, stray
// operands, files in the way, and an empty password.
int runKeygen(const CommandLine& line) {
  const GivenOption* pub = option(line, kPublicKeyFile);
  const GivenOption* sec = option(line, kSecretKeyFile);
  if (pub == nullptr || sec == nullptr) throw CommandLineError("keygen needs -p PUBLIC and -s SECRET", "keygen");
  if (!line.operands.empty()) throw CommandLineError("unexpected operand " + shownName(line.operands[0]), "keygen");
  const bool force = option(line, kForce) != nullptr;
  // Both paths are tested before the password is asked for, so nobody types one in vain and
  // neither file is written when the other is in the way.
  for (const std::string& path : {pub->value, sec->value}) {
    if (!force && pathKind(path) != PathKind::Missing) {
      throw UsageError(path + " exists; -f replaces it");
    }
  }
  const bool encrypt = option(line, kWithoutPassword) == nullptr;
  const std::string pass = encrypt ? password(line, "Password for the new secret key: ", true) : "";
  // An empty password is an error only for an encrypted key; with -W the empty string merely fills
  // the argument.
  if (encrypt && pass.empty()) throw UsageError("an empty password: give one, or -W for a key without");
  const KeyFiles keys = makeKeyPair(encrypt, pass);
  // The secret key goes first: if writing it throws, no public key is left behind without its
  // secret half.
  writePrivateFile(sec->value, keys.secretText, force);
  writeFileAtomically(pub->value, std::vector<std::uint8_t>(keys.publicText.begin(), keys.publicText.end()), false);
  std::cout << "Key ID " << keyIdText(keys.keyId.data()) << ": the public key is in " << shownName(pub->value)
            << ", the secret key in " << shownName(sec->value) << "\n";
  return 0;
}

// Signs in one of two ways. With -s a new signature is made and its record placed at the end of
// the trailer, in place of an old one; with --minisig a ready signature is appended behind the
// whole file. The input is overwritten only at the end, so an error thrown before that leaves it
// as it was.
int runSign(const CommandLine& line) {
  const std::string path = onlyOperand(line, "sign");
  const GivenOption* sec = option(line, kSecretKeyFile);
  const GivenOption* minisig = option(line, kMinisig);
  // True when both are missing and when both are given: exactly one is wanted.
  if ((sec == nullptr) == (minisig == nullptr)) {
    throw CommandLineError("give either -s SECRETKEY or --minisig SIG", "sign");
  }
  SignedFile file = readSignedFile(path);
  const SignedLayout& layout = file.layout;
  // Tested before the other fields of the layout are relied on, since they describe the trailer
  // only if the walk got through the archive.
  if (!layout.walked) throw UsageError(path + ": cannot sign a damaged archive: " + layout.problem);
  if (layout.pe.hasCertificates()) {
    throw UsageError(path +
                     ": carries an Authenticode signature, which signing now would break: sign with sfxtool "
                     "first, then with Authenticode");
  }
  if (layout.strayBytes != 0) {
    throw UsageError(path + ": " + strayWords(layout) + " lie behind the archive's end; sign the file as it was made");
  }

  std::vector<std::uint8_t> out;
  SignatureFields signature;
  // The key ID of the signature taken out, for the closing message; empty when there was none.
  std::string replaced;
  if (minisig != nullptr) {
    // Made over the file as it is, closing bytes and all: the record goes
    // behind everything.
    if (layout.signature) {
      throw UsageError(path + ": is signed already (key ID " + keyIdText(layout.signature->fields.keyId.data()) +
                       "); embed a signature made over the file before it was signed");
    }
    signature = parseSignatureFile(text(readWholeFile(minisig->value)), minisig->value);
    // The signature was made over the file's raw bytes, but verify checks it over what signedBytes
    // returns. Where the two differ, the embedded signature could not pass.
    if (signedBytes(file.bytes, file.bytes.size(), layout.pe) != file.bytes) {
      throw UsageError(path +
                       ": its PE header holds a checksum, which a signature covers as zero; sign it with "
                       "sfxtool sign -s instead");
    }
    out = file.bytes;
  } else {
    // The old signature goes; the new one is the trailer's last record.
    out = file.bytes;
    // Where the new record goes: at the trailer's end if the trailer is closed, else at the end of
    // the file.
    std::uint64_t insertAt = layout.closed ? layout.trailerEnd : out.size();
    if (layout.signature) {
      const SignaturePlace& old = *layout.signature;
      replaced = keyIdText(old.fields.keyId.data());
      // The old record is cut out before signing, so that the new signature does not cover it.
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(old.headOffset),
                out.begin() + static_cast<std::ptrdiff_t>(old.end));
      // trailerEnd was measured with the old record in place, so a record ahead of it moves it
      // forward by its own length. With trailerEnd 1000 and a record from 800 to 900, the new one
      // goes in at 900. For a record behind the close, the position stands.
      if (!old.behindClose) insertAt = layout.closed ? layout.trailerEnd - (old.end - old.headOffset) : out.size();
    }
    const std::string keyText = text(readWholeFile(sec->value));
    // The password is asked for only if the key file says it is encrypted, so a key made with -W
    // signs without a question.
    const std::string pass = secretKeyEncrypted(keyText, sec->value)
                                 ? password(line, "Password for the secret key " + sec->value + ": ", false)
                                 : "";
    SecretKey key;
    parseSecretKeyFile(keyText, sec->value, pass, key);
    std::string comment;
    if (const GivenOption* t = option(line, kTrustedComment)) {
      comment = t->value;
    } else {
      comment = "timestamp:" + std::to_string(static_cast<long long>(currentTime())) + "\tfile:" + baseName(path) +
                "\thashed";
    }
    // The default comment passes through this test too: it holds the file's name, which on some
    // systems may contain a newline or be long.
    if (comment.size() > kMaxTrustedCommentBytes || comment.find('\n') != std::string::npos) {
      throw UsageError("a trusted comment is one line of at most " + std::to_string(kMaxTrustedCommentBytes) +
                       " bytes");
    }
    // Covers the bytes ahead of insertAt, which becomes the head of the new record. runVerify
    // rebuilds the message from the record's headOffset, so the two calls must go on cutting at
    // the same place.
    signature = signMessage(signedBytes(out, insertAt, layout.pe), key, comment);
    const std::vector<std::uint8_t> record = recordFileBytes(signatureRecord(signature));
    // What stood at insertAt and behind it moves back by the record's length and is not covered by
    // the signature.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), record.begin(), record.end());
  }
  if (minisig != nullptr) {
    const std::vector<std::uint8_t> record = recordFileBytes(signatureRecord(signature));
    out.insert(out.end(), record.begin(), record.end());
  }
  writeFileAtomically(path, out, file.where.kind != ArchiveKind::Bare);
  std::cout << "Signed " << shownName(path) << " with key ID " << keyIdText(signature.keyId.data());
  if (!replaced.empty()) std::cout << " (in place of the signature by key ID " << replaced << ")";
  std::cout << "\n";
  return 0;
}

// Checks the embedded signature against the given key, or writes the signed bytes and the
// signature out with --detach, or does both. Without a key nothing is checked, and the exit code
// then says only that a signature was found with no stray bytes behind it.
int runVerify(const CommandLine& line) {
  const std::string path = onlyOperand(line, "verify");
  const GivenOption* detach = option(line, kDetach);
  const bool keyGiven = option(line, kPublicKeyFile) != nullptr || option(line, kPublicKeyText) != nullptr;
  if (!keyGiven && detach == nullptr) throw CommandLineError("give the public key: -p FILE or -P KEY", "verify");
  // Read before the file, so that a bad key is reported first.
  const std::optional<PublicKey> key = keyGiven ? std::optional<PublicKey>(publicKeyOf(line)) : std::nullopt;

  const SignedFile file = readSignedFile(path);
  const SignedLayout& layout = file.layout;
  if (!layout.walked) {
    std::cerr << "sfxtool: " << shownName(path) << ": no signature can be found: the archive is damaged ("
              << layout.problem << ")\n";
    return kExitBadSignature;
  }
  if (!layout.signature) {
    std::cerr << "sfxtool: " << shownName(path) << ": not signed: it carries no signature\n";
    return kExitBadSignature;
  }
  const SignaturePlace& place = *layout.signature;
  const std::string signer = keyIdText(place.fields.keyId.data());
  // The signature covers what lies ahead of its own record, so the message is cut at headOffset.
  const std::vector<std::uint8_t> message = signedBytes(file.bytes, place.headOffset, layout.pe);
  // Done ahead of the check: the two files are written even if the signature then turns out bad.
  // For OUT "a.bin" they are a.bin and a.bin.minisig.
  if (detach != nullptr) {
    writeFileAtomically(detach->value, message, false);
    const std::string sig = signatureFileText(place.fields);
    writeFileAtomically(detach->value + ".minisig", std::vector<std::uint8_t>(sig.begin(), sig.end()), false);
    std::cout << "The signed bytes are in " << shownName(detach->value) << ", the signature by key ID " << signer
              << " in " << shownName(detach->value + ".minisig") << "\n";
  }
  int code = 0;
  if (key) {
    switch (checkSignature(message, place.fields, *key)) {
      case SignatureCheck::Good:
        std::cout << "Good signature by key ID " << signer << " on " << shownName(path) << "\n"
                  << "Trusted comment: " << shownName(place.fields.trustedComment) << "\n";
        break;
      case SignatureCheck::OtherKey:
        std::cerr << "sfxtool: " << shownName(path) << ": signed by another key: key ID " << signer << ", not "
                  << keyIdText(key->keyId.data()) << "\n";
        return kExitBadSignature;
      case SignatureCheck::Bad:
        std::cerr << "sfxtool: " << shownName(path) << ": BAD signature by key ID " << signer
                  << ": the file is not as it was signed\n";
        return kExitBadSignature;
    }
  }
  // Reached with a good signature or with no key given. Bytes added behind a good signature leave
  // it good, so the message above stands, but the exit code still becomes 1.
  if (layout.strayBytes != 0) {
    std::cerr << "sfxtool: " << shownName(path) << ": " << strayWords(layout)
              << " behind the signature came after it: it does not cover them\n";
    code = kExitBadSignature;
  }
  // A note only: it leaves the exit code alone.
  if (layout.pe.hasCertificates()) {
    std::cout << shownName(path)
              << " also carries an Authenticode signature, which sfxtool does not check (osslsigncode verify "
                 "does)\n";
  }
  return code;
}

}  // namespace sfx::tool
