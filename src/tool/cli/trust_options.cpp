/*
 * Holds the option tables of the three signing commands and hands each out as a span. A row ties a
 * TrustOption number to the option's spellings, its argument and its help text. The tables need no
 * libsodium.
 */
#include "tool/cli/trust_commands.h"

namespace sfx::tool {

namespace {

// One row shared by keygen and sign, so both show the same number, name and help.
constexpr OptionSpec kPasswordFileSpec{kPasswordFile, '\0', "password-file", "FILE",
                                       "read the secret key's password from the first\nline of FILE "
                                       "(otherwise it is asked for on the\nterminal)"};

constexpr OptionSpec kKeygenSpecs[] = {
    {kPublicKeyFile, 'p', "public-key", "FILE", "write the public key to FILE"},
    {kSecretKeyFile, 's', "secret-key", "FILE", "write the secret key to FILE"},
    kPasswordFileSpec,
    {kWithoutPassword, 'W', "without-password", nullptr, "leave the secret key unencrypted"},
    {kForce, 'f', "force", nullptr, "replace key files that exist"},
};

// kMinisig embeds a signature that already exists, so that way of signing needs no secret key.
constexpr OptionSpec kSignSpecs[] = {
    {kSecretKeyFile, 's', "secret-key", "FILE", "sign with the secret key in FILE"},
    kPasswordFileSpec,
    {kTrustedComment, 't', "trusted-comment", "TEXT",
     "the signed comment (default: the time and the\nfile's name)"},
    {kMinisig, '\0', "minisig", "SIG",
     "embed SIG, a signature that minisign -Sm made over\nthe file as it is, instead of signing"},
};

constexpr OptionSpec kVerifySpecs[] = {
    {kPublicKeyFile, 'p', "public-key", "FILE", "check with the public key in FILE"},
    {kPublicKeyText, 'P', "public-key-text", "KEY", "check with the public key KEY (its base64 line)"},
    {kDetach, '\0', "detach", "OUT",
     "write the signed bytes to OUT and the signature to\nOUT.minisig, for minisign -Vm OUT"},
};

}  // namespace

// The arrays have static storage, so the spans stay valid for the whole run, and their lengths
// follow from the arrays when a row is added.
std::span<const OptionSpec> keygenOptionSpecs() { return kKeygenSpecs; }
std::span<const OptionSpec> signOptionSpecs() { return kSignSpecs; }
std::span<const OptionSpec> verifyOptionSpecs() { return kVerifySpecs; }

}  // namespace sfx::tool
