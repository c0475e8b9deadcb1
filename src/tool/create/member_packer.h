// Packs one member from its file: reads it, takes its CRC and date, and
// packs it with the method asked for, or with the one that packs it smallest.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tool/create/archive_writer.h"
#include "tool/create/options.h"

namespace sfx::tool {

// A file to pack and the member it becomes.
struct MemberSource {
  std::string path;        // on disk
  std::string memberName;  // the 8.3 name stored
  std::uint64_t size = 0;  // the size the walk found; the file may hold another by now
  // A piece of a file stored in pieces: `size` bytes from `offset` on, the
  // last piece when `lastPiece`.
  bool piece = false;
  bool lastPiece = false;
  std::uint64_t offset = 0;
};

// One packer serves one thread at a time and keeps its encoders' tables
// from member to member; every packer gives the same member for the same
// file, whatever it packed before.
class MemberPacker {
 public:
  MemberPacker();
  ~MemberPacker();
  MemberPacker(const MemberPacker&) = delete;
  MemberPacker& operator=(const MemberPacker&) = delete;

  // The member of `source`, packed as `choice` says. Auto takes the
  // smallest of methods 2, 11 and 10, preferring on equal sizes method 2,
  // then 10; data of 64 KiB or more that looks packed already (its bytes
  // all but evenly spread in every 64 KiB, its first 64 KiB no smaller with
  // method 11) is stored without the trials. The file is read up to one byte past kMaxMemberBytes, whatever
  // size it tells: a file that holds more throws UsageError ("cannot store
  // PATH: it holds more than the 30081023 bytes a member can hold"), as does
  // an encoder that fails. A file that cannot be read throws IoError.
  // With `best`, method 11 packs hard (Method11Encoder::Effort::Hard).
  // With `digest`, the member carries the SHA-256 of its bytes.
  //
  // A piece is read from its offset and must hold exactly its size, with
  // more behind it unless it is the last; a file changed so throws
  // UsageError.
  //
  // `done`, when given, counts from 0 to the bytes of the file as it is
  // packed, for progress within a large member; another thread may read it
  // meanwhile.
  MemberSpec pack(const MemberSource& source, MethodChoice choice, bool best = false, bool digest = false,
                  std::atomic<std::uint64_t>* done = nullptr);

 private:
  struct Encoders;
  std::unique_ptr<Encoders> encoders_;
};

}  // namespace sfx::tool
