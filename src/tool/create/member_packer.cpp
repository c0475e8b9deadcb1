#include "tool/create/member_packer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "archive/sha256.h"
#include "control/crc16.h"
#include "control/crc16_folding.h"
#include "platform/host_files.h"
#include "tool/create/dos_time.h"
#include "tool/create/inputs.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "tool/errors.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

struct MemberPacker::Encoders {
  Method10Encoder method10;
  Method11Encoder method11;
  std::vector<std::uint8_t> scratch;  // a method-10 stream that may not win
  Sha256Form digestForm = sha256FastestForm();  // asked once per packer
  Crc16Form crcForm = crc16FastestForm();       // so is the CRC's
};

MemberPacker::MemberPacker() : encoders_(std::make_unique<Encoders>()) {}
MemberPacker::~MemberPacker() = default;

namespace {

[[noreturn]] void cannotPack(const std::string& path, unsigned method, const std::exception& e) {
  throw UsageError("cannot pack " + shownName(path) + " with method " + std::to_string(method) + ": " + e.what());
}

// A piece's bytes as planned: its size exactly, and more behind it unless
// it is the last.
void checkPiece(const MemberSource& source, std::vector<std::uint8_t>& data) {
  const bool whole = source.lastPiece ? data.size() == source.size : data.size() > source.size;
  if (!whole) {
    throw UsageError("cannot store " + shownName(source.path) + ": it changed while it was packed (its piece from byte " +
                     std::to_string(source.offset) + " on no longer holds the " + std::to_string(source.size) +
                     " bytes it held)");
  }
  data.resize(static_cast<std::size_t>(source.size));
}

// Data packed already (a .gz, .png, .jpg, .zip: its bytes all but evenly
// spread in every block) gains nothing from either method, and under auto
// is stored without their trials when its first block does not pack with
// method 11 either: method 11 could only gain from repeats within its
// window, method 10 from strings seen again and again. A block less evenly
// spread than that (the packed form of a very repetitive text can have
// such blocks, and method 11 finds repeats in it) sends the data through
// the trials. Members below kProbeBytes go through them too: they cost
// little there.
constexpr std::size_t kProbeBytes = 65536;
constexpr double kPackedBitsPerByte = 7.98;

bool looksPacked(const std::vector<std::uint8_t>& data, Method11Encoder& eleven) {
  if (data.size() < kProbeBytes) return false;
  for (std::size_t at = 0; at + kProbeBytes <= data.size(); at += kProbeBytes) {
    std::array<std::uint32_t, 256> counts{};
    for (std::size_t i = at; i < at + kProbeBytes; ++i) ++counts[data[i]];
    double bits = 0;
    for (const std::uint32_t c : counts) {
      if (c != 0) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / kProbeBytes);
    }
    if (bits < kPackedBitsPerByte * kProbeBytes) return false;
  }
  return eleven.encode(data.data(), kProbeBytes).size() >= kProbeBytes;
}

}  // namespace

MemberSpec MemberPacker::pack(const MemberSource& source, MethodChoice choice, bool best, bool digest,
                              std::atomic<std::uint64_t>* done) {
  FileContent content = source.piece ? readFileRange(source.path, source.offset, static_cast<std::size_t>(source.size))
                                     : readFileUpTo(source.path, kMaxMemberBytes);
  std::vector<std::uint8_t>& data = content.bytes;
  if (source.piece) checkPiece(source, data);
  // The file may have grown since its size was checked, or may tell a size
  // it does not hold.
  if (data.size() > kMaxMemberBytes) {
    throw UsageError("cannot store " + shownName(source.path) + ": it holds more than the " + std::to_string(kMaxMemberBytes) +
                     " bytes a member can hold");
  }
  const DosDateTime dos = toDosDateTime(content.modified);
  MemberSpec m;
  m.modified = static_cast<std::int64_t>(content.modified);
  m.mode = content.mode;
  if (digest) {
    m.digest.emplace();
    sha256(data.data(), data.size(), m.digest->data(), encoders_->digestForm);
  }
  m.name = source.memberName;
  m.date = dos.date;
  m.time = dos.time;
  m.crc = crc16UpdateIn(encoders_->crcForm, crcSlices, 0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  m.method = 2;

  Encoders& e = *encoders_;
  bool alreadyPacked = false;
  if (choice == MethodChoice::Auto) {
    try {
      alreadyPacked = looksPacked(data, e.method11);
    } catch (const std::exception& x) {
      cannotPack(source.path, 11, x);
    }
  }
  const bool tryEleven = choice == MethodChoice::Method11 || (choice == MethodChoice::Auto && !alreadyPacked);
  const bool tryTen = choice == MethodChoice::Method10 || (choice == MethodChoice::Auto && !alreadyPacked);
  // Progress through the member's bytes: under auto, method 11 takes some
  // fifteen times as long as method 10, and so most of the count.
  const std::uint64_t elevenEnds = tryEleven && tryTen ? data.size() * 15 / 16 : tryEleven ? data.size() : 0;
  const ProgressSpan forTen(done, elevenEnds, data.size() - elevenEnds);
  std::vector<std::uint8_t> packed;
  if (tryEleven) {
    try {
      packed = e.method11.encode(data.data(), data.size(), Method11Encoder::MatchReuse::WhenSmall,
                                 best ? Method11Encoder::Effort::Hard : Method11Encoder::Effort::Usual,
                                 ProgressSpan(done, 0, elevenEnds));
    } catch (const std::exception& x) {
      cannotPack(source.path, 11, x);
    }
    if (choice == MethodChoice::Method11 || packed.size() < data.size()) {
      m.method = 11;
    } else {
      packed = {};  // lost to the data stored: not held while method 10 tries
    }
  }
  if (tryTen) {
    // Under auto, method 10 must beat the best so far: stored data by a
    // byte, method 11 at equal size. It stops as soon as it cannot.
    std::size_t limit = SIZE_MAX;
    if (choice == MethodChoice::Auto) limit = m.method == 11 ? packed.size() : data.size() - 1;
    bool fits = false;
    if (choice == MethodChoice::Method10 || !data.empty()) {
      try {
        fits = e.method10.encode(data.data(), data.size(), limit, e.scratch, nullptr, forTen);
      } catch (const std::exception& x) {
        cannotPack(source.path, 10, x);
      }
    }
    if (fits) {
      m.method = 10;
      std::swap(packed, e.scratch);
    }
  }
  // The packed data goes with the member; a stored member takes the file's
  // bytes themselves.
  m.packed = m.method == 2 ? std::move(data) : std::move(packed);
  if (e.scratch.capacity() > (1u << 20)) e.scratch = {};
  ProgressSpan(done, 0, m.unpackedSize).finished();
  return m;
}

}  // namespace sfx::tool
