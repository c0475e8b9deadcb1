/*
 * Turns JSON text into a tree of Json values, and finds the first place where two such trees
 * differ. JsonReader descends recursively with one position, i_, shared by its methods: value
 * picks the kind from the first character and calls itself for nested items. The comparison walks
 * both trees together and builds the path to the current spot on its way down, so that a
 * difference can be reported with its place.
 */
#include "support/json_reader.h"

#include <stdexcept>

namespace sfx::test {

namespace {

class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}

  Json document() {
    Json v = value();
    space();
    if (i_ != s_.size()) fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("bad JSON at " + std::to_string(i_) + ": " + what);
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }
  // Skips white space but leaves the character it returns unread; the caller steps past it.
  char peek() {
    space();
    if (i_ >= s_.size()) fail("unexpected end");
    return s_[i_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected ") + c);
    ++i_;
  }
  // Matches at i_ without skipping space, so peek must come first. On a mismatch i_ stays put and
  // another word can be tried.
  bool literal(const char* word) {
    const std::string w(word);
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  // Each byte after the first carries six bits: 0xE9 becomes 0xC3 0xA9, and 0x20AC becomes 0xE2
  // 0x82 0xAC.
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      // Inside the quotes s_ is read directly, since peek would swallow spaces that belong to the
      // string.
      if (i_ >= s_.size()) fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return out;
      // Without the cast, a UTF-8 byte above 0x7F would be negative where char is signed, and be
      // refused as a control byte.
      if (static_cast<unsigned char>(c) < 0x20) fail("raw control byte in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) fail("unterminated escape");
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) fail("short \\u escape");
          appendUtf8(out, static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16)));
          i_ += 4;
          break;
        }
        default:
          fail("unknown escape");
      }
    }
  }
  Json value() {
    Json v;
    const char c = peek();
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++i_;
      // The empty object is settled before the loop, which demands a key each time round; a comma
      // right before the closing brace therefore fails.
      if (peek() == '}') return ++i_, v;
      for (;;) {
        // keys and items must grow in step, because Json finds the value of keys[i] at items[i].
        v.keys.push_back(string());
        expect(':');
        v.items.push_back(value());
        if (peek() == '}') return ++i_, v;
        expect(',');
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::Array;
      ++i_;
      if (peek() == ']') return ++i_, v;
      for (;;) {
        v.items.push_back(value());
        if (peek() == ']') return ++i_, v;
        expect(',');
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::String;
      v.text = string();
      return v;
    }
    if (literal("true") || literal("false")) {
      v.kind = Json::Kind::Bool;
      // i_ is now just past the word: "true" ends in "ue", "false" in "se".
      v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
      return v;
    }
    if (literal("null")) return v;
    std::size_t used = 0;
    v.kind = Json::Kind::Number;
    // stod stops at the first character that is no part of the number: at "12, 3]" used is 2, and
    // i_ moves on to the comma.
    v.number = std::stod(s_.substr(i_), &used);
    if (used == 0) fail("not a value");
    i_ += used;
    return v;
  }

  // Only a reference, so the text must outlive the reader; parseJson finishes with it inside one
  // expression.
  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace

Json parseJson(const std::string& text) { return JsonReader(text).document(); }

namespace {

// Arrays and objects are shown without their contents, since differenceAt goes into those itself
// and names the inner value that differs.
std::string shown(const Json& v) {
  switch (v.kind) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return v.boolean ? "true" : "false";
    case Json::Kind::Number:
      return std::to_string(v.number);
    case Json::Kind::String:
      return '"' + v.text + '"';
    case Json::Kind::Array:
      return "an array of " + std::to_string(v.items.size());
    case Json::Kind::Object:
      return "an object";
  }
  return "?";
}

// Returns at the first difference, depth first. The path grows with each level: "members", then
// "members[1]", then "members[1].ratio"; the outermost value has an empty path and is called "the
// value".
std::string differenceAt(const std::string& at, const Json& actual, const Json& expected) {
  const std::string where = at.empty() ? "the value" : at;
  const std::string unlike = where + ": " + shown(actual) + " where " + shown(expected) + " is expected";
  if (actual.kind != expected.kind) return unlike;
  switch (actual.kind) {
    case Json::Kind::Null:
      return "";
    case Json::Kind::Bool:
      return actual.boolean == expected.boolean ? "" : unlike;
    case Json::Kind::Number:
      return actual.number == expected.number ? "" : unlike;
    case Json::Kind::String:
      return actual.text == expected.text ? "" : unlike;
    case Json::Kind::Array:
      // Lengths are compared first so that one index serves both arrays.
      if (actual.items.size() != expected.items.size()) return unlike;
      for (std::size_t i = 0; i < actual.items.size(); ++i) {
        const std::string d = differenceAt(at + "[" + std::to_string(i) + "]", actual.items[i], expected.items[i]);
        if (!d.empty()) return d;
      }
      return "";
    case Json::Kind::Object:
      // Fields too many are looked for first, then missing or differing ones. Looking them up in
      // actual by name makes their order irrelevant.
      for (const std::string& key : actual.keys) {
        if (!expected.has(key)) return where + ": has " + key + ", which is not expected";
      }
      for (std::size_t i = 0; i < expected.keys.size(); ++i) {
        const std::string& key = expected.keys[i];
        const std::string inner = at.empty() ? key : at + "." + key;
        if (!actual.has(key)) return where + ": no " + key;
        const std::string d = differenceAt(inner, actual[key], expected.items[i]);
        if (!d.empty()) return d;
      }
      return "";
  }
  return "";
}

}  // namespace

std::string jsonDifference(const Json& actual, const Json& expected) { return differenceAt("", actual, expected); }

}  // namespace sfx::test
