/*
 * Turns the text of single command-line values into typed ones. Each function stands alone, keeps
 * no state, and refuses bad text with a UsageError that quotes what was given.
 */
#include "tool/create/options.h"

#include "tool/create/dos_names.h"
#include "tool/errors.h"

namespace sfx::tool {

MethodChoice parseMethod(const std::string& text) {
  // By number, or by the name the listing gives it, in any case.
  const std::string word = upperCased(text);
  if (word == "AUTO") return MethodChoice::Auto;
  if (word == "2" || word == "STORED") return MethodChoice::Stored;
  if (word == "10" || word == "DICT") return MethodChoice::Method10;
  if (word == "11" || word == "SLIDE") return MethodChoice::Method11;
  throw UsageError("--method takes 2 or stored, 10 or dict, 11 or slide, or auto, not " + text);
}

unsigned parseJobs(const std::string& text) {
  constexpr unsigned kMostJobs = 1024;
  unsigned jobs = 0;
  // At most four characters, so jobs cannot pass 9999 and never overflows: "0016" gives 16, while
  // "00016" is refused for its length alone.
  bool valid = !text.empty() && text.size() <= 4;
  for (char c : text) {
    if (c < '0' || c > '9') valid = false;
    if (valid) jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  if (!valid || jobs == 0 || jobs > kMostJobs) {
    throw UsageError("--jobs takes a number of threads from 1 to " + std::to_string(kMostJobs) + ", not " + text);
  }
  return jobs;
}

MemberNoteSource parseMemberNote(const std::string& value) {
  // Only the first '=' splits: "A.TXT=x=y" gives the member "A.TXT" and the file "x=y".
  const std::string::size_type eq = value.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == value.size()) {
    throw UsageError("--member-note takes NAME=FILE, not " + value);
  }
  return {value.substr(0, eq), value.substr(eq + 1)};
}

}  // namespace sfx::tool
