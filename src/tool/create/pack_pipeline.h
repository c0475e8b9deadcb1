// Members packed on worker threads and handed over in their order, with the
// memory of the members in flight held within a budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tool/create/archive_writer.h"
#include "tool/create/member_packer.h"
#include "tool/create/options.h"

namespace sfx::tool {

struct PipelineSettings {
  MethodChoice method = MethodChoice::Auto;
  unsigned jobs = 1;  // worker threads; 0 counts as 1
  // The working memory that the members packed and not yet handed over may
  // take together, by packingMemory. The member to be handed over next is
  // always packed, whatever it takes.
  std::uint64_t memoryBudget = 0;
  bool best = false;  // method 11 packs hard
  bool digests = false;  // each member carries its SHA-256
};

// What packing a member of `size` bytes with `method` takes in memory, as
// estimated, from the moment it is read until it has been handed over.
std::uint64_t packingMemory(std::uint64_t size, MethodChoice method);

// Packs every source with MemberPacker and calls take(index, member) for
// each, on the calling thread, in the order of `sources`, as soon as it and
// every member before it are packed. The members are the same whatever
// `jobs` is. The first failure in that order (a member that cannot be
// packed, or an exception thrown by `take`) ends the work: no later member
// is handed over, the threads are joined, and the failure is thrown on.
// While it waits for a member, `working` (when given) is called on the
// calling thread about every 100 ms with the bytes packed so far of the
// members started and not yet handed over, a member packed counting its
// whole size: so a single large member shows progress within it.
void packInOrder(const std::vector<MemberSource>& sources, const PipelineSettings& settings,
                 const std::function<void(std::size_t, MemberSpec&&)>& take,
                 const std::function<void(std::uint64_t)>& working = {});

}  // namespace sfx::tool
