/*
 * Reduces the outcome of each member to one kind of count and words the sums as a single line;
 * count sorts through countedAs, and tallySummary only reads what has been added up so far.
 */
#include "tool/inspect/tally.h"

namespace sfx::tool {

// There is no default case: Declined and Failed leave the switch for the last return, as would a
// value outside the list.
Counted countedAs(MemberOutcome outcome) {
  switch (outcome) {
    case MemberOutcome::Unread:
      return Counted::Nothing;
    case MemberOutcome::Expanded:
    case MemberOutcome::Joined:
      return Counted::Ok;
    case MemberOutcome::Damaged:
      return Counted::Damaged;
    case MemberOutcome::Unsupported:
    case MemberOutcome::NotCreated:
      return Counted::Unchecked;
    case MemberOutcome::Declined:
    case MemberOutcome::Failed:
      break;
  }
  return Counted::Failed;
}

// Nothing returns before the total is raised, so members stays the sum of the other four counts.
void Tally::count(MemberOutcome outcome) {
  switch (countedAs(outcome)) {
    case Counted::Nothing:
      return;
    case Counted::Ok:
      ++ok;
      break;
    case Counted::Damaged:
      ++damaged;
      break;
    case Counted::Unchecked:
      ++unchecked;
      break;
    case Counted::Failed:
      ++failed;
      break;
  }
  ++members;
}

std::string tallySummary(const char* verb, const Tally& t) {
  std::string text = std::string(verb) + " " + std::to_string(t.members) +
                     (t.members == 1 ? " member: " : " members: ") + std::to_string(t.ok) + " OK";
  if (t.damaged > 0) text += ", " + std::to_string(t.damaged) + " CRC mismatch";
  if (t.unchecked > 0) text += ", " + std::to_string(t.unchecked) + " not checked";
  if (t.failed > 0) text += ", " + std::to_string(t.failed) + " error";
  return text + ".";
}

}  // namespace sfx::tool
