/*
 * Turns key and signature files into fixed-size structs and back, and makes and checks Ed25519
 * signatures with libsodium. Text passes through two steps in either direction: splitting or
 * joining lines, then base64 to or from a byte record read at fixed offsets. Functions that parse
 * text report malformed input as UsageError, while checkSignature answers with a result value.
 * Public functions that use libsodium first call ready(), directly or through a helper. No state
 * is kept here between calls; the helpers take raw pointers and rely on their callers to have
 * checked the sizes.
 */
#include "tool/trust/signing/minisign_format.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "archive/layout.h"
#include "tool/errors.h"
#include "tool/trust/signed_layout.h"

namespace sfx::tool {

namespace {

constexpr char kCommentPrefix[] = "untrusted comment: ";
constexpr char kTrustedPrefix[] = "trusted comment: ";
// "Ed" marks keys as well as signatures made over the message itself; "ED" occurs in signatures
// alone and means that the message's hash was signed.
constexpr std::uint8_t kSigAlg[2] = {'E', 'd'};
constexpr std::uint8_t kSigAlgHashed[2] = {'E', 'D'};
constexpr std::uint8_t kKdfScrypt[2] = {'S', 'c'};
constexpr std::uint8_t kKdfNone[2] = {0, 0};
constexpr std::uint8_t kChecksumAlg[2] = {'B', '2'};
constexpr std::size_t kSaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
constexpr std::size_t kKeynumSecretBytes = 8 + crypto_sign_SECRETKEYBYTES + crypto_generichash_BYTES;
// 2 + 2 + 2 + 32 + 8 + 8 + 104 = 158 bytes. The fixed offsets used on a decoded secret key hold
// only after its size was compared with this.
constexpr std::size_t kSecretFileBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + kKeynumSecretBytes;
constexpr std::size_t kPublicBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

// sodium_init returns 1 when the library is already set up, so calling this again costs little and
// only a negative result is a failure.
void ready() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

// Splits at LF and drops one CR before it, so files with CRLF ends read the same. A final newline
// adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three. Empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Bad base64 and empty text both give an empty vector, so callers detect failure by comparing the
// size with the one they need.
std::vector<std::uint8_t> fromBase64(const std::string& text) {
  // Base64 decodes to fewer bytes than it has characters, so the text's length is always room
  // enough.
  std::vector<std::uint8_t> bin(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character without reporting an
  // error. Comparing `end` with the text's end is what rejects trailing characters; spaces and
  // tabs are skipped.
  if (sodium_base642bin(bin.data(), bin.size(), text.data(), text.size(), " \t", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return {};
  }
  bin.resize(length);
  return bin;
}

std::string toBase64(const std::uint8_t* bytes, std::size_t count) {
  std::string text(sodium_base64_ENCODED_LEN(count, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, count, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the closing NUL: 42 bytes need 57, of which 56 are text. Without
  // this cut the NUL would end up inside the files written.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The base64 line of a key file: its second line, behind the comment.
std::string keyLine(const std::string& fileText, const std::string& path, const char* what) {
  const std::vector<std::string> l = lines(fileText);
  // rfind with position 0 matches at the start of the line only, so a prefix further along does
  // not count.
  if (l.size() < 2 || l[0].rfind(kCommentPrefix, 0) != 0) {
    throw UsageError(path + ": not a " + what + " file (no \"untrusted comment:\" line and key line)");
  }
  return l[1];
}

// Little-endian whatever the machine's byte order: the bytes 01 02 followed by six zeros give
// 0201h, or 513. store64 is the inverse.
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 104 bytes of key ID, secret key and checksum, XORed with scrypt's
// stream of the password.
void applyPassword(std::uint8_t* keynum, const std::string& password, const std::uint8_t* salt,
                   std::uint64_t opslimit, std::uint64_t memlimit) {
  // XOR undoes itself, so the same call encrypts in makeKeyPair and decrypts in
  // parseSecretKeyFile. `keynum` must point at 104 writable bytes, and it is unchanged when scrypt
  // fails.
  std::array<std::uint8_t, kKeynumSecretBytes> stream{};
  if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(), salt,
                                         opslimit, static_cast<std::size_t>(memlimit)) != 0) {
    throw std::runtime_error("not enough memory to derive the key from the password");
  }
  for (std::size_t i = 0; i < stream.size(); ++i) keynum[i] ^= stream[i];
  sodium_memzero(stream.data(), stream.size());
}

// `out` must hold 32 bytes. The key ID is hashed too, so damage to it is noticed just like damage
// to the key.
void keyChecksum(const std::uint8_t* keyId, const std::uint8_t* secret, std::uint8_t* out) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  crypto_generichash_update(&state, kSigAlg, 2);
  crypto_generichash_update(&state, keyId, 8);
  crypto_generichash_update(&state, secret, crypto_sign_SECRETKEYBYTES);
  crypto_generichash_final(&state, out, crypto_generichash_BYTES);
}

}  // namespace

// sodium_memzero is used because a compiler may drop a plain memset on an object about to die.
SecretKey::~SecretKey() { sodium_memzero(key.data(), key.size()); }

// The record is 42 bytes: "Ed" at 0, the key ID at 2, the key at 10.
PublicKey parsePublicKeyText(const std::string& base64Line) {
  ready();
  const std::vector<std::uint8_t> bin = fromBase64(base64Line);
  if (bin.size() != kPublicBytes || std::memcmp(bin.data(), kSigAlg, 2) != 0) {
    throw UsageError("not an Ed25519 public key of minisign's format: " + base64Line);
  }
  PublicKey key;
  std::memcpy(key.keyId.data(), bin.data() + 2, 8);
  std::memcpy(key.key.data(), bin.data() + 10, key.key.size());
  return key;
}

PublicKey parsePublicKeyFile(const std::string& fileText, const std::string& path) {
  const std::string line = keyLine(fileText, path, "public key");
  // The inner error quotes the key line; it is replaced by one that names the file.
  try {
    return parsePublicKeyText(line);
  } catch (const UsageError&) {
    throw UsageError(path + ": not an Ed25519 public key of minisign's format");
  }
}

namespace {

// Decodes the record and checks its size and its three markers, but not the password or the
// checksum. Both KDF markers pass, so callers still have to tell them apart.
std::vector<std::uint8_t> secretKeyBytes(const std::string& fileText, const std::string& path) {
  ready();
  std::vector<std::uint8_t> bin = fromBase64(keyLine(fileText, path, "secret key"));
  if (bin.size() != kSecretFileBytes || std::memcmp(bin.data(), kSigAlg, 2) != 0 ||
      std::memcmp(bin.data() + 4, kChecksumAlg, 2) != 0 ||
      (std::memcmp(bin.data() + 2, kKdfScrypt, 2) != 0 && std::memcmp(bin.data() + 2, kKdfNone, 2) != 0)) {
    throw UsageError(path + ": not an Ed25519 secret key of minisign's format");
  }
  return bin;
}

}  // namespace

bool secretKeyEncrypted(const std::string& fileText, const std::string& path) {
  // The temporary vector lives until the end of the full expression, so its data stays valid
  // during the comparison.
  return std::memcmp(secretKeyBytes(fileText, path).data() + 2, kKdfScrypt, 2) == 0;
}

// `out` is written only once the checksum has matched; on a throw it keeps what it held.
void parseSecretKeyFile(const std::string& fileText, const std::string& path, const std::string& password,
                        SecretKey& out) {
  std::vector<std::uint8_t> bin = secretKeyBytes(fileText, path);
  const std::uint8_t* salt = bin.data() + 6;
  // 6 + 32 + 16 = 54, behind the markers, the salt and the two limits; the remaining 104 bytes
  // reach exactly to the record's end at 158.
  std::uint8_t* keynum = bin.data() + 6 + kSaltBytes + 16;
  const bool encrypted = std::memcmp(bin.data() + 2, kKdfScrypt, 2) == 0;
  if (encrypted) {
    const std::uint64_t opslimit = load64(bin.data() + 6 + kSaltBytes);
    const std::uint64_t memlimit = load64(bin.data() + 6 + kSaltBytes + 8);
    // A file may ask for any cost: no more than minisign's own keys take.
    if (memlimit > crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE * 2ull ||
        opslimit > crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE * 2ull) {
      throw UsageError(path + ": the key's password hash asks for more memory or time than allowed");
    }
    applyPassword(keynum, password, salt, opslimit, memlimit);
  }
  std::uint8_t checksum[crypto_generichash_BYTES];
  // A wrong password decrypts to noise whose checksum does not match; this is the only sign of it.
  // The all-zero exception is therefore limited to keys without encryption.
  keyChecksum(keynum, keynum + 8, checksum);
  const std::uint8_t* stored = keynum + 8 + crypto_sign_SECRETKEYBYTES;
  // minisign leaves the checksum of a key without a password all zero.
  const bool good = sodium_memcmp(checksum, stored, sizeof checksum) == 0 ||
                    (!encrypted && sodium_is_zero(stored, sizeof checksum) == 1);
  if (good) {
    std::memcpy(out.keyId.data(), keynum, 8);
    std::memcpy(out.key.data(), keynum + 8, out.key.size());
  }
  // `keynum` and `stored` point into this buffer, so it is wiped after the copies, and before the
  // throw so that a failure leaves no decrypted bytes in it either.
  sodium_memzero(bin.data(), bin.size());
  if (!good) throw UsageError(path + ": wrong password for the secret key (or the key file is damaged)");
}

KeyFiles makeKeyPair(bool encrypt, const std::string& password) {
  ready();
  // The vector starts out zeroed, so without encryption the salt and both limits stay zero.
  std::vector<std::uint8_t> bin(kSecretFileBytes);
  std::uint8_t* p = bin.data();
  std::memcpy(p, kSigAlg, 2);
  std::memcpy(p + 2, encrypt ? kKdfScrypt : kKdfNone, 2);
  std::memcpy(p + 4, kChecksumAlg, 2);
  std::uint8_t* salt = p + 6;
  std::uint8_t* keynum = p + 6 + kSaltBytes + 16;
  const std::uint64_t opslimit = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
  const std::uint64_t memlimit = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;
  if (encrypt) {
    randombytes_buf(salt, kSaltBytes);
    store64(p + 6 + kSaltBytes, opslimit);
    store64(p + 6 + kSaltBytes + 8, memlimit);
  }
  KeyFiles files;
  randombytes_buf(files.keyId.data(), files.keyId.size());
  std::array<std::uint8_t, kPublicBytes> pub{};
  std::memcpy(pub.data(), kSigAlg, 2);
  std::memcpy(pub.data() + 2, files.keyId.data(), 8);
  std::memcpy(keynum, files.keyId.data(), 8);
  crypto_sign_keypair(pub.data() + 10, keynum + 8);
  // The checksum must be taken from the plain key and before the password is applied, since it is
  // encrypted along with the key. It is written for unencrypted keys as well.
  keyChecksum(keynum, keynum + 8, keynum + 8 + crypto_sign_SECRETKEYBYTES);
  if (encrypt) applyPassword(keynum, password, salt, opslimit, memlimit);

  const std::string id = keyIdText(files.keyId.data());
  files.publicText = std::string(kCommentPrefix) + "minisign public key " + id + "\n" +
                     toBase64(pub.data(), pub.size()) + "\n";
  files.secretText = std::string(kCommentPrefix) + (encrypt ? "minisign encrypted secret key" : "minisign secret key") +
                     "\n" + toBase64(bin.data(), bin.size()) + "\n";
  sodium_memzero(bin.data(), bin.size());
  return files;
}

SignatureFields signMessage(const std::vector<std::uint8_t>& message, const SecretKey& key,
                            const std::string& trustedComment) {
  ready();
  SignatureFields s;
  std::memcpy(s.algorithm.data(), kSigAlgHashed, 2);
  s.keyId = key.keyId;
  // The signed value is the 64-byte BLAKE2b hash of the message, not the message.
  std::uint8_t hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, message.data(), message.size(), nullptr, 0);
  crypto_sign_detached(s.signature.data(), nullptr, hash, sizeof hash, key.key.data());
  s.trustedComment = trustedComment;
  // The second signature covers the 64 signature bytes followed by the trusted comment, which ties
  // the comment to this one signature. checkSignature has to join them in the same order.
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), trustedComment.begin(), trustedComment.end());
  crypto_sign_detached(s.globalSignature.data(), nullptr, global.data(), global.size(), key.key.data());
  // Neither signature covers this text, so it can change without making the check fail.
  s.untrustedComment = "signature from sfxtool secret key";
  return s;
}

SignatureCheck checkSignature(const std::vector<std::uint8_t>& message, const SignatureFields& s,
                              const PublicKey& key) {
  ready();
  // Compared first, so a signature by a different key is reported as OtherKey rather than Bad,
  // without any verification.
  if (s.keyId != key.keyId) return SignatureCheck::OtherKey;
  int bad = 0;
  // The algorithm bytes decide what was signed: "ED" the hash, "Ed" the message as it is. Other
  // values are Bad.
  if (std::memcmp(s.algorithm.data(), kSigAlgHashed, 2) == 0) {
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, message.data(), message.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(s.signature.data(), hash, sizeof hash, key.key.data());
  } else if (std::memcmp(s.algorithm.data(), kSigAlg, 2) == 0) {
    bad = crypto_sign_verify_detached(s.signature.data(), message.data(), message.size(), key.key.data());
  } else {
    return SignatureCheck::Bad;
  }
  if (bad != 0) return SignatureCheck::Bad;
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), s.trustedComment.begin(), s.trustedComment.end());
  if (crypto_sign_verify_detached(s.globalSignature.data(), global.data(), global.size(), key.key.data()) != 0) {
    return SignatureCheck::Bad;
  }
  return SignatureCheck::Good;
}

std::string signatureFileText(const SignatureFields& s) {
  ready();
  // Algorithm at 0, key ID at 2, signature at 10: 2 + 8 + 64 = 74 bytes, which parseSignatureFile
  // takes apart at the same offsets.
  std::array<std::uint8_t, kSignatureFieldBytes> raw{};
  std::memcpy(raw.data(), s.algorithm.data(), 2);
  std::memcpy(raw.data() + 2, s.keyId.data(), 8);
  std::memcpy(raw.data() + 10, s.signature.data(), kEd25519SignatureBytes);
  return std::string(kCommentPrefix) + s.untrustedComment + "\n" + toBase64(raw.data(), raw.size()) + "\n" +
         kTrustedPrefix + s.trustedComment + "\n" + toBase64(s.globalSignature.data(), kEd25519SignatureBytes) +
         "\n";
}

SignatureFields parseSignatureFile(const std::string& fileText, const std::string& path) {
  ready();
  const std::vector<std::string> l = lines(fileText);
  // Lines behind the fourth are ignored.
  if (l.size() < 4 || l[0].rfind(kCommentPrefix, 0) != 0 || l[2].rfind(kTrustedPrefix, 0) != 0) {
    throw UsageError(path + ": not a minisign signature file");
  }
  const std::vector<std::uint8_t> raw = fromBase64(l[1]);
  const std::vector<std::uint8_t> global = fromBase64(l[3]);
  if (raw.size() != kSignatureFieldBytes || global.size() != kEd25519SignatureBytes ||
      (std::memcmp(raw.data(), kSigAlg, 2) != 0 && std::memcmp(raw.data(), kSigAlgHashed, 2) != 0)) {
    throw UsageError(path + ": not an Ed25519 signature of minisign's format");
  }
  SignatureFields s;
  std::memcpy(s.algorithm.data(), raw.data(), 2);
  std::memcpy(s.keyId.data(), raw.data() + 2, 8);
  std::memcpy(s.signature.data(), raw.data() + 10, kEd25519SignatureBytes);
  std::memcpy(s.globalSignature.data(), global.data(), kEd25519SignatureBytes);
  // sizeof counts the closing NUL, hence the 1 taken off: 19 characters are dropped here and 17
  // from the trusted comment.
  s.untrustedComment = l[0].substr(sizeof kCommentPrefix - 1);
  s.trustedComment = l[2].substr(sizeof kTrustedPrefix - 1);
  // Cutting the trusted comment would break the global signature over it, so one that is too long
  // is refused. The untrusted comment is not signed and is simply shortened.
  if (s.trustedComment.size() > kMaxTrustedCommentBytes) {
    throw UsageError(path + ": its trusted comment is longer than the " + std::to_string(kMaxTrustedCommentBytes) +
                     " bytes a file can carry");
  }
  if (s.untrustedComment.size() > kMaxUntrustedCommentBytes) s.untrustedComment.resize(kMaxUntrustedCommentBytes);
  return s;
}

}  // namespace sfx::tool
