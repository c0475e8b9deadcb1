#include "tool/create/packer.h"

#include "archive/layout.h"
#include "tool/errors.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

// The least a member's header and data take before it is packed.
std::uint64_t leastMemberBytes(const MemberSource& m, MethodChoice method) {
  return kMemberHeaderBytes + (method == MethodChoice::Stored ? m.size : 0);
}

std::string what(const PackPlan& plan) {
  return plan.image.empty() ? "the archive" : "the self-extracting file";
}

// `sizes` says what takes how much.
[[noreturn]] void tooLarge(const PackPlan& plan, const std::string& sizes) {
  throw UsageError("cannot create " + shownName(plan.out) + ": " + sizes + ", and " + what(plan) + " can hold at most " +
                   std::to_string(plan.largestFile) + " (every position in it is a 32-bit number); nothing written");
}

TrailerSpec asTrailer(const ExtensionRecordBytes& record) { return {kExtensionRecordType, record.memberIndex, record.data}; }

// The least our records take: their heads and data with every field that
// packing fills in at its smallest (no mode, time 0, a digest of zeros,
// none of them escaped).
std::uint64_t leastRecordBytes(const RecordPlan& records) {
  if (!records.write) return 0;
  std::uint64_t least = 0;
  for (std::size_t i = 0; i < records.members.size(); ++i) {
    MemberFields fields = records.members[i];
    fields.modified = 0;
    fields.digest = Digest{};
    least += kTrailerHeadBytes + memberRecordBytes(static_cast<std::uint16_t>(i + 1), fields);
  }
  for (const ExtensionRecordBytes& r : archiveRecords(records.archive)) least += kTrailerHeadBytes + r.data.size();
  return least + kTrailerHeadBytes + sealRecord(Digest{}).data.size();
}

// The plain records with ours among them: the archive's behind the plain
// ones of memberIndex 0, each member's (members[i] of memberIndex i + 1)
// behind its own.
std::vector<TrailerSpec> withRecords(const std::vector<TrailerSpec>& plain, const std::vector<ExtensionRecordBytes>& archive,
                                     const std::vector<ExtensionRecordBytes>& members) {
  std::vector<TrailerSpec> out;
  std::size_t next = 0;
  const auto plainUpTo = [&](std::uint16_t index) {
    while (next < plain.size() && plain[next].memberIndex <= index) out.push_back(plain[next++]);
  };
  plainUpTo(0);
  for (const ExtensionRecordBytes& r : archive) out.push_back(asTrailer(r));
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto index = static_cast<std::uint16_t>(i + 1);
    plainUpTo(index);
    out.push_back(asTrailer(members[i]));
  }
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(next), plain.end());
  return out;
}

}  // namespace

std::uint64_t leastFileBytes(const PackPlan& plan) {
  std::uint64_t least = plan.image.size() + trailerBytes(plan.trailer) + leastRecordBytes(plan.records);
  for (const MemberSource& m : plan.members) least += leastMemberBytes(m, plan.settings.method);
  return least;
}

namespace {

// checkPlanFits with leastFileBytes(plan) worked out already.
void checkFits(const PackPlan& plan, std::uint64_t least) {
  if (least <= plan.largestFile) return;
  std::uint64_t data = 0;
  for (const MemberSource& m : plan.members) data += m.size;
  std::string sizes;
  if (!plan.image.empty()) sizes = "the program image (" + std::to_string(plan.image.size()) + " bytes), ";
  sizes += std::to_string(plan.members.size()) + " members of " + std::to_string(data) + " bytes" +
           (plan.settings.method == MethodChoice::Stored ? " stored" : "") + " and the trailer (" +
           std::to_string(trailerBytes(plan.trailer) + leastRecordBytes(plan.records)) + " bytes) take at least " +
           std::to_string(least) + " bytes";
  tooLarge(plan, sizes);
}

}  // namespace

void checkPlanFits(const PackPlan& plan) { checkFits(plan, leastFileBytes(plan)); }

void writePackedFile(const PackPlan& plan, ByteSink& sink,
                     const std::function<void(std::size_t, const MemberSpec&)>& packed,
                     const std::function<void(std::uint64_t)>& working) {
  // The least file, worked out once: it takes the least record of every
  // member.
  const std::uint64_t least = leastFileBytes(plan);
  checkFits(plan, least);
  sink.write(plan.image.data(), plan.image.size());
  ArchiveWriter writer(sink, plan.records.write);
  // Each member's record, made as the member is written, while the members
  // behind it are still being packed.
  std::vector<ExtensionRecordBytes> records;
  if (plan.records.write) records.reserve(plan.members.size());
  // The least that the members not yet written and the trailer will add.
  std::uint64_t rest = least - plan.image.size();
  packInOrder(plan.members, plan.settings, [&](std::size_t i, MemberSpec&& m) {
    rest -= leastMemberBytes(plan.members[i], plan.settings.method);
    const std::uint64_t withIt = plan.image.size() + writer.size() + kMemberHeaderBytes + m.packed.size() + rest;
    if (withIt > plan.largestFile) {
      const std::uint64_t before = plan.image.size() + writer.size();
      tooLarge(plan, "with member " + shownName(plan.members[i].path) + " (" + std::to_string(m.packed.size()) +
                         " packed bytes) it would take at least " + std::to_string(withIt) + " bytes (" +
                         std::to_string(before) + " before it, at least " + std::to_string(rest) + " behind it)");
    }
    writer.addMember(m);
    if (plan.records.write) {
      MemberFields fields = plan.records.members[i];
      fields.mode = m.mode;
      fields.modified = m.modified;
      fields.digest = m.digest;
      records.push_back(memberRecord(static_cast<std::uint16_t>(i + 1), fields));
    }
    packed(i, m);
  }, working);
  if (!plan.records.write) {
    writer.finish(plan.trailer);
    return;
  }
  const std::vector<TrailerSpec> trailer = withRecords(plan.trailer, archiveRecords(plan.records.archive), records);
  const TrailerSpec leastSeal = asTrailer(sealRecord(Digest{}));
  // Escapes in the digests may have made the records a little larger than
  // the least counted for them.
  const std::uint64_t whole = plan.image.size() + writer.size() + trailerBytes(trailer) + kTrailerHeadBytes +
                              leastSeal.data.size();
  if (whole > plan.largestFile) tooLarge(plan, "with its trailer it would take at least " + std::to_string(whole) + " bytes");
  writer.addTrailer(trailer);
  writer.addTrailer({asTrailer(sealRecord(writer.digest()))});
  writer.end();
}

}  // namespace sfx::tool
