// A small JSON reader for the tests: enough to take the tool's and the
// page's listings apart again and compare them field by field.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace sfx::test {

// One value: its kind, and what that kind carries.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::string> keys;  // an object's keys, and its values in `items`

  // An object's field; throws when it has none of that name.
  const Json& operator[](const std::string& key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return items[i];
    }
    throw std::runtime_error("no field " + key);
  }
  bool has(const std::string& key) const {
    for (const std::string& k : keys) {
      if (k == key) return true;
    }
    return false;
  }
};

// The one value that `text` holds; throws std::runtime_error, saying where,
// when the text is not JSON or holds more than one value. \uXXXX escapes
// come out as UTF-8.
Json parseJson(const std::string& text);

// Where `actual` differs from `expected` ("members[1].ratio: 50% where 100%
// is expected"), or "" when they are the same values: an object's fields in
// any order, none missing and none more.
std::string jsonDifference(const Json& actual, const Json& expected);

}  // namespace sfx::test
