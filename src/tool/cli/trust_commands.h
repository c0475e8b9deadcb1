// sfxtool keygen, sign and verify: key pairs, signatures over a
// self-extracting file and their check, in minisign's formats. A build
// without libsodium (the Windows sfxtool) has the commands but says they are
// not in it.
#pragma once

#include <span>

#include "tool/cli/command_line.h"

namespace sfx::tool {

std::span<const OptionSpec> keygenOptionSpecs();
std::span<const OptionSpec> signOptionSpecs();
std::span<const OptionSpec> verifyOptionSpecs();

int runKeygen(const CommandLine& line);
int runSign(const CommandLine& line);
int runVerify(const CommandLine& line);

// True in a build that signs and verifies.
bool signingBuilt();

// Option numbers shared by the three commands' parsers.
enum TrustOption : int {
  kPublicKeyFile = 1,
  kPublicKeyText,
  kSecretKeyFile,
  kPasswordFile,
  kWithoutPassword,
  kForce,
  kMinisig,
  kTrustedComment,
  kDetach,
};

}  // namespace sfx::tool
