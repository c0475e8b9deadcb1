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

}  // namespace

std::uint64_t leastFileBytes(const PackPlan& plan) {
  std::uint64_t least = plan.image.size() + trailerBytes(plan.trailer);
  for (const MemberSource& m : plan.members) least += leastMemberBytes(m, plan.settings.method);
  return least;
}

void checkPlanFits(const PackPlan& plan) {
  const std::uint64_t least = leastFileBytes(plan);
  if (least <= plan.largestFile) return;
  std::uint64_t data = 0;
  for (const MemberSource& m : plan.members) data += m.size;
  std::string sizes;
  if (!plan.image.empty()) sizes = "the program image (" + std::to_string(plan.image.size()) + " bytes), ";
  sizes += std::to_string(plan.members.size()) + " members of " + std::to_string(data) + " bytes" +
           (plan.settings.method == MethodChoice::Stored ? " stored" : "") + " and the trailer (" +
           std::to_string(trailerBytes(plan.trailer)) + " bytes) take at least " + std::to_string(least) + " bytes";
  tooLarge(plan, sizes);
}

void writePackedFile(const PackPlan& plan, ByteSink& sink,
                     const std::function<void(std::size_t, const MemberSpec&)>& packed,
                     const std::function<void(std::uint64_t)>& working) {
  checkPlanFits(plan);
  sink.write(plan.image.data(), plan.image.size());
  ArchiveWriter writer(sink);
  // The least that the members not yet written and the trailer will add.
  std::uint64_t rest = leastFileBytes(plan) - plan.image.size();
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
    packed(i, m);
  }, working);
  writer.finish(plan.trailer);
}

}  // namespace sfx::tool
