// Writes the seed corpora of the fuzz targets, made by our own encoders and
// archive writer: make_corpus <corpus folder>. The output is committed; run
// this again when an encoder or the input layout of a target changes.
//
//   method10/, method11/  decoder inputs: control bytes, then a packed stream
//                         (layout in decoder_harness.h)
//   run/                  an option byte (and a fault byte), then an archive
//                         (run_fuzzer.cpp)
//   tool/                 an archive (tool_fuzzer.cpp)
//   extension_record/     a member number, a flag byte, then a record's
//                         stored data (extension_record_fuzzer.cpp)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "control/crc16.h"
#include "decoders/method10_decoder.h"
#include "decoders/method11_decoder.h"
#include "decoders/method11_distance_code.h"
#include "tool/create/archive_writer.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "tool/records/extension_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sfx::tool::MemberSpec;
using sfx::tool::TrailerSpec;

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

const std::string kText =
    "The quick brown fox jumps over the lazy dog. The quick brown fox jumps again.\r\n"
    "Pack my box with five dozen liquor jugs; pack it twice, pack it thrice.\r\n";

// Text with long runs, run markers (90h) and a repeated table: it reaches the
// run-length stage, the escape of 90h and, for method 10, the shared layout.
Bytes mixedData(std::size_t size) {
  Bytes v;
  while (v.size() < size) {
    const std::size_t round = v.size() / 97;
    for (char c : kText) v.push_back(static_cast<std::uint8_t>(c));
    v.insert(v.end(), 5 + round % 300, static_cast<std::uint8_t>('=' + round % 3));
    v.push_back(0x90);
    v.insert(v.end(), round % 7, 0x90);
    for (unsigned i = 0; i < 40; ++i) v.push_back(static_cast<std::uint8_t>((i * 37 + round) & 0xFF));
  }
  v.resize(size);
  return v;
}

// Writes LSB-first bit fields.
struct BitWriter {
  Bytes out;
  unsigned used = 0;  // bits used in the last byte
  void put(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used == 0) out.push_back(0);
      out.back() |= static_cast<std::uint8_t>(((value >> i) & 1u) << used);
      used = (used + 1) % 8;
    }
  }
};

// A plain method-11 packer for seeds while the real encoder is missing: a
// balanced tree over the symbols used and greedy matches of 3 to 60 bytes.
Bytes packMethod11Plainly(const Bytes& data) {
  struct Item {
    unsigned symbol, distance;
  };
  std::vector<Item> items;
  std::uint32_t produced = 0;
  for (std::size_t at = 0; at < data.size();) {
    const std::uint32_t q = produced + 60 > 0xFFFF ? 0xFFFF : produced + 60;
    unsigned d = 0;
    while (d < 7 && (64u << d) <= q) ++d;
    const std::size_t reach = 64u << d;
    std::size_t bestLength = 0, bestDistance = 0;
    for (std::size_t dist = 1; dist <= reach && dist <= at; ++dist) {
      std::size_t n = 0;
      while (n < 60 && at + n < data.size() && data[at + n - dist] == data[at + n]) ++n;
      if (n > bestLength) bestLength = n, bestDistance = dist;
    }
    if (bestLength >= 3) {
      items.push_back({static_cast<unsigned>(bestLength + 254), static_cast<unsigned>(bestDistance)});
      at += bestLength;
      produced += static_cast<std::uint32_t>(bestLength);
    } else {
      items.push_back({data[at], 0});
      ++at;
      ++produced;
    }
  }
  items.push_back({256, 0});

  // The tree: leaves paired off in turn, each pair taking the next two entries,
  // so that the last pair made, the root, lands on the last two entries.
  std::vector<unsigned> symbols;
  bool used[510] = {};
  for (const Item& it : items) used[it.symbol] = true;
  for (unsigned s = 0; s < 510; ++s) {
    if (used[s]) symbols.push_back(s);
  }
  if (symbols.size() < 2) symbols.push_back(symbols[0] == 0 ? 1 : 0);
  const unsigned nodeCount = static_cast<unsigned>(2 * symbols.size() - 2);
  std::vector<std::uint32_t> entries;
  std::vector<int> parent(nodeCount + 510, -1);  // node -> entry that points at it
  std::vector<std::uint32_t> queue;              // values: pair entry or nodeCount + symbol
  for (unsigned s : symbols) queue.push_back(nodeCount + s);
  for (std::size_t head = 0; queue.size() - head > 1; head += 2) {
    const std::uint32_t pair = static_cast<std::uint32_t>(entries.size());
    for (int bit = 0; bit < 2; ++bit) {
      const std::uint32_t child = queue[head + bit];
      parent[child] = static_cast<int>(pair + bit);
      entries.push_back(child);
    }
    queue.push_back(pair);
  }
  auto codeOf = [&](unsigned symbol) {
    std::vector<int> bits;  // leaf to root
    std::uint32_t node = nodeCount + symbol;
    while (parent[node] >= 0) {
      const unsigned entry = static_cast<unsigned>(parent[node]);
      bits.push_back(static_cast<int>(entry & 1));
      node = entry & ~1u;
      if (node == nodeCount - 2) break;
    }
    return std::vector<int>(bits.rbegin(), bits.rend());
  };
  unsigned width = 1;
  while ((1u << width) <= nodeCount + 509) ++width;

  BitWriter w;
  w.put(nodeCount, 16);
  w.put(width, 8);
  for (std::uint32_t e : entries) w.put(e, width);
  produced = 0;
  for (const Item& it : items) {
    for (int b : codeOf(it.symbol)) w.put(static_cast<std::uint32_t>(b), 1);
    if (it.symbol <= 256) {
      ++produced;
      continue;
    }
    const std::uint32_t q = produced + 60 > 0xFFFF ? 0xFFFF : produced + 60;
    unsigned d = 0;
    while (d < 7 && (64u << d) <= q) ++d;
    const unsigned upper = (it.distance - 1) >> d;
    w.put(sfx::method11::distanceCodes[upper], sfx::method11::distanceLengths[upper]);
    w.put((it.distance - 1) & ((1u << d) - 1), d);
    produced += it.symbol - 254;
  }
  return w.out;
}

// A seed is only worth its bytes when it decodes to what was packed.
Bytes checked(const sfx::MethodDecoder& decoder, const Bytes& packed, const Bytes& data) {
  std::vector<std::uint8_t> work(sfx::kWorkAreaBytes);
  std::uint8_t room[4096];
  Bytes out;
  decoder.begin(work.data());
  std::size_t at = 0;
  for (;;) {
    std::uint16_t inCount = static_cast<std::uint16_t>(packed.size() - at);
    std::uint16_t outCount = sizeof room;
    const std::uint8_t done = decoder.step(packed.data() + at, &inCount, room, &outCount, work.data(), 1);
    at += inCount;
    out.insert(out.end(), room, room + outCount);
    if (done) break;
  }
  if (out != data) throw std::runtime_error("a packed seed does not decode to its data");
  return packed;
}

Bytes packMethod11(const Bytes& data) {
  Bytes packed;
  try {
    packed = sfx::tool::encodeMethod11(data.data(), data.size());
  } catch (const std::runtime_error&) {
    packed = packMethod11Plainly(data);
  }
  return checked(*sfx::method11::decoder(), packed, data);
}

// Bytes that keep the method-10 dictionary busy: short words in a changing
// order, so that it fills and then replaces entries, in few packed bytes.
Bytes dictionaryFiller(std::size_t size) {
  Bytes v;
  std::uint32_t x = 99;
  while (v.size() < size) {
    x = x * 1103515245u + 12345u;
    v.push_back(static_cast<std::uint8_t>('a' + (x >> 16) % 23));
    if ((x >> 9) % 3 == 0) v.push_back(static_cast<std::uint8_t>('a' + (x >> 20) % 5));
  }
  v.resize(size);
  return v;
}

Bytes packMethod10(const Bytes& data) {
  return checked(*sfx::method10::decoder(), sfx::tool::encodeMethod10(data.data(), data.size()), data);
}

MemberSpec packedMember(const std::string& name, std::uint8_t method, const Bytes& data) {
  MemberSpec m;
  m.name = name;
  m.method = method;
  m.packed = method == 10 ? packMethod10(data) : packMethod11(data);
  m.crc = sfx::crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  m.date = 0x5A21;
  m.time = 0x6000;
  return m;
}

void writeSeed(const std::string& dir, const std::string& name, const Bytes& seed) {
  const std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(seed.data(), 1, seed.size(), f);
  std::fclose(f);
  std::printf("%6zu %s\n", seed.size(), path.c_str());
}

// A decoder seed: the control bytes (soiling mode and seed, then split and
// room pairs), then the packed stream.
Bytes decoderSeed(const Bytes& control, const Bytes& packed) {
  Bytes seed{static_cast<std::uint8_t>(control.size())};
  seed.insert(seed.end(), control.begin(), control.end());
  seed.insert(seed.end(), packed.begin(), packed.end());
  return seed;
}

void decoderSeeds(const std::string& dir, Bytes (*pack)(const Bytes&), const Bytes& extra1,
                  const Bytes& extra2) {
  ::mkdir(dir.c_str(), 0777);
  // Whole input and ample room; clean work area.
  writeSeed(dir, "text_whole", decoderSeed({0, 0, 0}, pack(bytes(kText))));
  // One byte per call and the smallest room, over a work area of FFh.
  writeSeed(dir, "text_bytewise", decoderSeed({0, 0xFF, 0, 1, 0}, pack(bytes(kText))));
  // Runs and markers, uneven splits and rooms, pseudo-random soiling.
  writeSeed(dir, "runs_uneven", decoderSeed({1, 0x12, 0x34, 3, 7, 1, 200, 17, 0, 64, 255},
                                            pack(mixedData(1500))));
  // A longer stream in large pieces, soiled with its own bytes.
  writeSeed(dir, "long_large_pieces", decoderSeed({3, 0, 0, 210, 255, 0, 100}, pack(mixedData(6000))));
  // An empty member.
  writeSeed(dir, "empty", decoderSeed({2, 0x01, 0x01}, pack({})));
  if (pack == packMethod10) {
    // The smallest stream of this kind that fills the dictionary and makes
    // the replacement scan choose entries, over a soiled age table.
    for (std::size_t size = 4000;; size += 500) {
      const Bytes data = dictionaryFiller(size);
      sfx::tool::Method10Stats stats;
      sfx::tool::encodeMethod10(data.data(), data.size(), &stats);
      if (stats.replacements >= 200) {
        writeSeed(dir, "dictionary_full", decoderSeed({1, 0x77, 0x01, 0, 255, 100, 31}, pack(data)));
        break;
      }
    }
  }
  if (pack == packMethod10) {
    // Bomb shapes: strings that the dictionary builds of run pairs, each pair
    // writing 254 more bytes (the output soon past the harness's cap), or
    // nothing at all.
    for (const auto& [name, count] : {std::pair{"run_pairs_255", 0xFF}, std::pair{"run_pairs_idle", 0x01}}) {
      Bytes staged{'A'};
      for (int i = 0; i < 20000; ++i) staged.insert(staged.end(), {0x90, static_cast<std::uint8_t>(count)});
      writeSeed(dir, name, decoderSeed({0, 0, 0}, sfx::tool::encodeMethod10Staged(staged.data(), staged.size())));
    }
  } else {
    // A bomb shape: matches of 255 bytes at distance 1, past the cap.
    writeSeed(dir, "long_matches", decoderSeed({0, 0, 0}, pack(Bytes(200000, 'A'))));
  }
  writeSeed(dir, "handmade_1", decoderSeed({0, 0, 0, 1, 0}, extra1));
  writeSeed(dir, "handmade_2", decoderSeed({2, 0x90, 0x1F, 2, 0}, extra2));
}

Bytes withOptions(std::uint8_t options, const Bytes& archive) {
  Bytes seed{options};
  seed.insert(seed.end(), archive.begin(), archive.end());
  return seed;
}

// Archives for the run and the tool: every method, notes, stored paths,
// damage that the readers must resynchronise over.
std::vector<std::pair<std::string, Bytes>> archives() {
  using sfx::tool::storedMember;
  using sfx::tool::writeArchive;
  const Bytes text = bytes(kText);
  std::vector<std::pair<std::string, Bytes>> list;
  list.emplace_back("mixed_methods",
                    writeArchive({storedMember("READ.ME", text), packedMember("TEN.DAT", 10, mixedData(900)),
                                  packedMember("ELEVEN.DAT", 11, mixedData(700))}));
  list.emplace_back(
      "notes_and_paths",
      writeArchive({storedMember("A.TXT", bytes("first")), packedMember("B.TXT", 11, text),
                    storedMember("C.TXT", bytes("third"))},
                   {{1, 0, bytes("Archive note.")},
                    {2, 2, bytes("SUB\\DIR\\")},
                    {7, 2, bytes("ignored type")},
                    {1, 3, bytes("Note for C.")},
                    {2, 3, bytes("\\..\\UP\\")}}));
  Bytes damaged = writeArchive({storedMember("ONE.TXT", bytes("one")), storedMember("TWO.TXT", bytes("two"))});
  damaged[1] = 0x33;  // the first header's method is out of range
  list.emplace_back("damaged_header", damaged);
  Bytes badCrc = writeArchive({packedMember("BAD.DAT", 10, text), storedMember("OK.TXT", bytes("ok"))},
                              {{1, 1, bytes("x")}});
  badCrc[23] ^= 0x55;
  list.emplace_back("crc_mismatch", badCrc);
  list.emplace_back("hostile_names",
                    writeArchive({storedMember("..", bytes("dots")), storedMember("\\ROOT.TXT", bytes("r")),
                                  storedMember("C:X.TXT", bytes("c")), storedMember("A/B.TXT", bytes("s")),
                                  storedMember("Z\x01Q.TXT", bytes("z"))},
                                 {{2, 1, bytes("..\\..\\")}, {2, 2, bytes("\\ETC\\")}}));
  return list;
}

// The seeds of the record reader: one record of each kind from our writer,
// behind its member number and a flag byte of 0; and some unescaped.
void extensionSeeds(const std::string& dir) {
  using namespace sfx::tool;
  using sfx::ExtensionKind;
  using sfx::FieldTag;
  ::mkdir(dir.c_str(), 0777);
  auto seed = [&](const std::string& name, const ExtensionRecordBytes& r) {
    Bytes s{static_cast<std::uint8_t>(r.memberIndex), static_cast<std::uint8_t>(r.memberIndex >> 8), 0};
    s.insert(s.end(), r.data.begin(), r.data.end());
    writeSeed(dir, name, s);
  };
  MemberFields member;
  member.path = "Docs/Read me.txt";
  member.mode = 0755;
  member.modified = 1700000000;
  member.pieces = 3;
  member.joinedSize = 100000000;
  member.digest.emplace();
  for (std::size_t i = 0; i < member.digest->size(); ++i) member.digest->at(i) = static_cast<std::uint8_t>(0xE8 + i * 3);
  seed("member", memberRecord(2, member));
  ArchiveFields archive;
  archive.keepFolders = true;
  archive.defaultFolder = "Setup";
  archive.emptyFolders = {"empty", "Setup/also empty"};
  seed("archive", archiveRecords(archive).front());
  Digest digest{};
  digest.fill(0x1A);
  seed("seal", sealRecord(digest));
  SignatureFields signature;
  signature.keyId = {0xFE, 1, 2, 3, 4, 5, 6, 0xFF};
  signature.trustedComment = "timestamp:1700000000\tfile:SETUP.EXE\thashed";
  signature.untrustedComment = "signature from a secret key";
  seed("signature", signatureRecord(signature));
  ExtensionRecordBuilder later(ExtensionKind::Member, 1);
  later.addText(FieldTag::Path, "a");
  later.addRaw(99, {0x1A, 0xFE, 0xFF});
  seed("unknown_field", later.finish());
  // The same records unescaped, behind flag 2: the fuzzer's mutations of
  // them get their check put in.
  auto logicalSeed = [&](const std::string& name, const ExtensionRecordBytes& r) {
    Bytes s{static_cast<std::uint8_t>(r.memberIndex), static_cast<std::uint8_t>(r.memberIndex >> 8), 2};
    for (std::size_t i = 0; i < r.data.size(); ++i) {
      const std::uint8_t b = r.data[i];
      if (b != sfx::kEscapeByte) {
        s.push_back(b);
        continue;
      }
      const std::uint8_t code = r.data[++i];
      s.push_back(code == sfx::kEscapedMemberMarker ? sfx::kMemberMarker
                  : code == sfx::kEscapedTrailerMarker ? sfx::kTrailerMarker : sfx::kEscapeByte);
    }
    writeSeed(dir, name, s);
  };
  logicalSeed("logical_member", memberRecord(2, member));
  logicalSeed("logical_archive", archiveRecords(archive).front());
  logicalSeed("logical_signature", signatureRecord(signature));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus <corpus folder>\n");
    return 2;
  }
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0777);
  try {
    // Method 10: the end code alone (flag 1, value 0 at width 1), and an
    // undefined entry code (FFh) followed by the end code.
    decoderSeeds(root + "/method10", packMethod10, {0x01}, {0x03, 0x00});
    // Method 11: two literals 41h, and three spaces from before the start.
    decoderSeeds(root + "/method11", packMethod11, {0x02, 0x00, 0x09, 0x43, 0x04, 0x12},
                 {0x02, 0x00, 0x09, 0x03, 0x05, 0x42});
    const std::string run = root + "/run", tool = root + "/tool";
    ::mkdir(run.c_str(), 0777);
    ::mkdir(tool.c_str(), 0777);
    // Option bytes in turn: bit 0 /W, bit 1 /P, bit 2 /N, bit 3 keys that
    // answer yes.
    const std::uint8_t options[] = {0x0F, 0x0A, 0x0B, 0x0E, 0x0B};
    std::size_t i = 0;
    for (const auto& [name, archive] : archives()) {
      writeSeed(run, name, withOptions(options[i++ % sizeof options], archive));
      writeSeed(tool, name, archive);
    }
    // Runs with a failing call: bit 4 of the option byte, the kind in bits
    // 5 to 7, the call's number less one in the next byte.
    const auto all = archives();
    struct Faulty {
      const char* name;
      std::uint8_t kind, call;
      std::size_t archive;
    };
    const Faulty faulty[] = {{"fault_read", 0, 6, 0},      {"fault_disk_full", 2, 0, 0},
                             {"fault_create", 4, 1, 1},    {"fault_make_directory", 5, 3, 1},
                             {"fault_set_date", 6, 0, 0}};
    for (const Faulty& f : faulty) {
      Bytes seed{static_cast<std::uint8_t>(f.kind << 5 | 0x10 | 0x0F), f.call};
      seed.insert(seed.end(), all[f.archive].second.begin(), all[f.archive].second.end());
      writeSeed(run, f.name, seed);
    }
    // An MS-DOS executable of 64 bytes (one page holding 64) with an
    // archive behind its image.
    Bytes dos(64, 0);
    dos[0] = 'M';
    dos[1] = 'Z';
    dos[2] = 64;
    dos[4] = 1;
    const Bytes behind = archives().front().second;
    dos.insert(dos.end(), behind.begin(), behind.end());
    writeSeed(tool, "dos_executable", dos);
    extensionSeeds(root + "/extension_record");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
