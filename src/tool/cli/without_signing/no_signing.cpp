// The signing commands in a build without libsodium.
#include <iostream>

#include "tool/errors.h"
#include "tool/cli/trust_commands.h"

namespace sfx::tool {

namespace {

int notBuilt(const char* command) {
  std::cerr << "sfxtool: " << command
            << " is not in this build of sfxtool: keygen, sign and verify need libsodium, which this build "
               "was made without (the Linux sfxtool has them)\n";
  // The same exit code as for bad usage, so a script sees a failure and not a completed signature.
  return kExitUsage;
}

}  // namespace

bool signingBuilt() { return false; }
// The parsed line is ignored: whatever options it holds, the command prints the message and fails.
int runKeygen(const CommandLine&) { return notBuilt("keygen"); }
int runSign(const CommandLine&) { return notBuilt("sign"); }
int runVerify(const CommandLine&) { return notBuilt("verify"); }

}  // namespace sfx::tool
