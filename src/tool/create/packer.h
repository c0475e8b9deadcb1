// The whole of what create writes, member by member as they are packed: the
// program image in front, the members in order, the trailer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tool/create/archive_writer.h"
#include "tool/create/member_packer.h"
#include "tool/create/pack_pipeline.h"
#include "tool/records/extension_writer.h"

namespace sfx::tool {

// Every position in a self-extracting file is a 32-bit number: the file
// holds at most this many bytes.
inline constexpr std::uint64_t kLargestFile = 0xFFFFFFFFu;

// Our extension records for the members and the archive, and the seal
// behind them; none for a file meant only for the old program.
struct RecordPlan {
  bool write = false;
  // Per member: its path and joined pieces. Its mode, time and digest are
  // filled in once it is packed.
  std::vector<MemberFields> members;
  ArchiveFields archive;  // written as the records of memberIndex 0
};

struct PackPlan {
  std::string out;                   // the file being made, for messages
  std::vector<std::uint8_t> image;   // the stamped program image in front; empty for a bare archive
  std::vector<MemberSource> members;
  std::vector<TrailerSpec> trailer;  // the plain records, in ascending memberIndex
  RecordPlan records;
  PipelineSettings settings;
  std::uint64_t largestFile = kLargestFile;  // the most the file may take
};

// The fewest bytes the file of `plan` can take: the image, the member
// headers, the data of stored members (whatever packing gives the others)
// and the trailer with the least that our records can take.
std::uint64_t leastFileBytes(const PackPlan& plan);

// Throws UsageError, telling the sizes, when the file of `plan` cannot fit
// in plan.largestFile bytes even at leastFileBytes.
void checkPlanFits(const PackPlan& plan);

// Writes the file of `plan` to `sink`: the image, then each member as soon
// as it and those before it are packed (packInOrder), then the trailer;
// packed(index, member) is told of each member once it is written. Checks
// first as checkPlanFits does, before anything is written; then, before
// each member is written, that the file can still fit with it, and throws
// UsageError telling the sizes when it cannot. Failures of packing and of
// the sink are thrown on; the sink then holds a part of the file.
//
// With plan.records, the trailer holds, beside the plain records, the
// archive's records behind those of memberIndex 0, each member's record
// behind its plain records, and last the seal over every byte of the
// archive before its head.
//
// `working` is called as packInOrder calls it, with the bytes packed of the
// members not yet written.
void writePackedFile(const PackPlan& plan, ByteSink& sink,
                     const std::function<void(std::size_t, const MemberSpec&)>& packed,
                     const std::function<void(std::uint64_t)>& working = {});

}  // namespace sfx::tool
