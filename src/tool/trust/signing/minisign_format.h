// Keys and signatures in minisign's file formats, with libsodium's Ed25519,
// BLAKE2b and scrypt.
//
//   public key file   "untrusted comment: ..." and the base64 of
//                     "Ed", key ID (8), Ed25519 public key (32)
//   secret key file   "untrusted comment: ..." and the base64 of
//                     "Ed", KDF "Sc" (or 00 00: not encrypted), checksum "B2",
//                     salt (32), opslimit (8), memlimit (8), then
//                     key ID (8), Ed25519 secret key (64), checksum (32),
//                     XORed with scrypt(password, salt) when encrypted; the
//                     checksum is BLAKE2b-256 of "Ed", key ID, secret key
//   signature file    "untrusted comment: ...", base64 of the 74 signature
//                     bytes, "trusted comment: ...", base64 of the global
//                     signature
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tool/records/extension_writer.h"

namespace sfx::tool {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId keyId{};
  std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
  KeyId keyId{};
  std::array<std::uint8_t, 64> key{};
  ~SecretKey();  // wipes the key
};

// Throws UsageError for text that is no such key.
PublicKey parsePublicKeyText(const std::string& base64Line);
PublicKey parsePublicKeyFile(const std::string& fileText, const std::string& path);

// Whether the secret key file's key is encrypted.
bool secretKeyEncrypted(const std::string& fileText, const std::string& path);
// Throws UsageError for a file that is no secret key, or for a wrong
// password.
void parseSecretKeyFile(const std::string& fileText, const std::string& path, const std::string& password,
                        SecretKey& out);

struct KeyFiles {
  std::string publicText;
  std::string secretText;
  KeyId keyId{};
};
// A new key pair; its secret key encrypted with `password` unless
// `encrypt` is false.
KeyFiles makeKeyPair(bool encrypt, const std::string& password);

// A signature of `message` (prehashed: "ED") with its trusted comment.
SignatureFields signMessage(const std::vector<std::uint8_t>& message, const SecretKey& key,
                            const std::string& trustedComment);

enum class SignatureCheck { Good, OtherKey, Bad };
// Checks the signature and its global signature over the trusted comment.
SignatureCheck checkSignature(const std::vector<std::uint8_t>& message, const SignatureFields& signature,
                              const PublicKey& key);

// The signature as a minisign signature file, and back (UsageError).
std::string signatureFileText(const SignatureFields& signature);
SignatureFields parseSignatureFile(const std::string& fileText, const std::string& path);

}  // namespace sfx::tool
