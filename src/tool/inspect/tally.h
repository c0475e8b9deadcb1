// The count that sums up a test or an extraction: how many members came out
// good, damaged, unchecked or in error, and the line that says so. sfxtool
// test and the page count and word it alike.
#pragma once

#include <cstdint>
#include <string>

#include "control/run_state.h"

namespace sfx::tool {

// What a member counts as in the tally; one passed over unread counts as
// nothing.
enum class Counted { Nothing, Ok, Damaged, Unchecked, Failed };
Counted countedAs(MemberOutcome outcome);

struct Tally {
  std::uint64_t members = 0;  // counted: every member read
  std::uint64_t ok = 0;
  std::uint64_t damaged = 0;    // CRC mismatch, or stopped as damaged
  std::uint64_t unchecked = 0;  // a method without a decoder, a file not created
  std::uint64_t failed = 0;     // declined, or a read or write error

  // Counts a member by what became of it; one passed over unread is not
  // counted at all.
  void count(MemberOutcome outcome);
};

// "Tested 3 members: 1 OK, 1 CRC mismatch, 1 not checked.", with `verb`
// first ("Tested", "Expanded") and only the counts that are not 0 behind
// the OK ones.
std::string tallySummary(const char* verb, const Tally& tally);

}  // namespace sfx::tool
