#include "tool/inspect/tally.h"

namespace sfx::tool {

void Tally::count(MemberOutcome outcome) {
  switch (outcome) {
    case MemberOutcome::Unread:
      return;
    case MemberOutcome::Expanded:
      ++ok;
      break;
    case MemberOutcome::Damaged:
      ++damaged;
      break;
    case MemberOutcome::Unsupported:
    case MemberOutcome::NotCreated:
      ++unchecked;
      break;
    case MemberOutcome::Declined:
    case MemberOutcome::Failed:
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
