// SHA-256 of a stream of bytes fed in pieces of any size: init, update as
// often as needed, final. The whole state is the Sha256 record, which the
// caller owns; nothing is allocated and nothing is kept elsewhere, so a
// digest can run beside a member's stream and another beside the archive's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

inline constexpr std::size_t kSha256Bytes = 32;
inline constexpr std::size_t kSha256BlockBytes = 64;

struct Sha256 {
  std::uint32_t state[8];                // the chaining value
  std::uint64_t length;                  // bytes fed so far
  std::uint8_t block[kSha256BlockBytes]; // a block being gathered: its first `held` bytes
  std::uint32_t held;
  bool instructions;                     // blocks go through the processor's SHA instructions
};

// How the blocks are hashed: in plain code, which runs everywhere, or with
// the processor's SHA instructions (x86-64). Both give the same digests.
enum class Sha256Form : std::uint8_t { Plain, Instructions };

// The fastest form this processor has. Asking takes a processor query that
// costs microseconds under a hypervisor: a run asks once and keeps the answer
// in its record.
Sha256Form sha256FastestForm();

// Starts a digest afresh, in `form` (which must be one this processor has:
// Plain, or what sha256FastestForm gave).
void sha256Init(Sha256& sha, Sha256Form form = Sha256Form::Plain);

// Feeds `count` bytes (0 allowed). Whole blocks are hashed straight from
// `bytes`; only a block's start that is not yet whole is copied.
void sha256Update(Sha256& sha, const std::uint8_t* bytes, std::size_t count);

// Pads, hashes the last block(s) and writes the 32-byte digest. The record
// is spent afterwards: start again with sha256Init.
void sha256Final(Sha256& sha, std::uint8_t digest[kSha256Bytes]);

// The digest of one buffer: init, update, final.
void sha256(const std::uint8_t* bytes, std::size_t count, std::uint8_t digest[kSha256Bytes],
            Sha256Form form = Sha256Form::Plain);

}  // namespace sfx
