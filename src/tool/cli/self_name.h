// The name a new self-extracting file records as its own, for create and
// join alike.
#pragma once

#include <string>

namespace sfx::tool {

// The `selfName` to write: `given` when --name was given (`wasGiven`), or
// else OUT's file name upper-cased. Throws UsageError, suggesting --name,
// when it does not fit the 12 characters of the field.
std::string selfNameFor(const std::string& given, bool wasGiven, const std::string& out);

}  // namespace sfx::tool
