#include "control/command_tail.h"

#include <cstring>

namespace sfx {

namespace {

// True when `argument` is "/NAME..." with NAME longer than one character and
// "/NAME" an existing directory. A first component too long for any path
// cannot name a directory.
bool isAbsolutePathArgument(const char* argument, Platform& sys) {
  if (argument[0] != '/' || argument[1] == '\0' || argument[2] == '\0') return false;
  const char* slash = std::strchr(argument + 1, '/');
  const std::size_t end = slash ? static_cast<std::size_t>(slash - argument) : std::strlen(argument);
  if (end < 3) return false;
  char first[kPathCapacity];
  if (end >= sizeof first) return false;
  std::memcpy(first, argument, end);
  first[end] = '\0';
  return sys.isSystemDirectory(first);
}

// Characters of a tail held in memory.
struct TextTail {
  const char* p;
  char next() { return *p++; }
};

template <class Tail>
void parseTail(RunState& run, Tail& tail) {
  constexpr char kCr = '\r';
  // Room for the word, a '\' behind it and the NUL.
  constexpr std::size_t kWordLimit = kPathCapacity - 2;
  std::size_t write = 0;
  char c = tail.next();
  for (;;) {
    if (c == kCr || c == '\0') break;
    if (static_cast<unsigned char>(c) <= 0x20) {
      c = tail.next();
      continue;
    }
    if (c == '/') {
      char o = tail.next();
      if (o == '\0') break;
      if (static_cast<unsigned char>(o) >= 'a') o = static_cast<char>(o - 0x20);
      if (o == 'W' || o == 'P' || o == 'N') {
        if (o == 'W') run.flagW = 1;
        if (o == 'P') run.flagP = 1;
        if (o == 'N') run.flagN = 1;
        o = tail.next();
      }
      // Anything but a blank or the end of the tail belongs to the option.
      while (o != ' ' && o != kCr && o != '\0') o = tail.next();
      if (o != ' ') break;
      c = tail.next();
      continue;
    }
    // A word: it replaces any word before it.
    write = 0;
    while (static_cast<unsigned char>(c) > 0x20) {
      if (write < kWordLimit) run.destination[write++] = c;
      c = tail.next();
    }
    char last = run.destination[write - 1];
    if (last != '\\' && last != ':') run.destination[write++] = '\\';
  }
  run.destination[write] = '\0';
}

}  // namespace

ArgumentTail::ArgumentTail(std::span<const char* const> arguments, Platform& sys)
    : arguments_(arguments), sys_(sys) {}

void ArgumentTail::startArgument() {
  at_ = arguments_[index_];
  absolutePath_ = isAbsolutePathArgument(at_, sys_);
}

char ArgumentTail::next() {
  if (ended_) return '\0';
  if (index_ < arguments_.size() && at_ == nullptr) startArgument();
  while (index_ < arguments_.size()) {
    const char c = *at_;
    if (c != '\0') {
      ++at_;
      return absolutePath_ && c == '/' ? '\\' : c;
    }
    // The end of an argument: a blank before the next one.
    if (++index_ == arguments_.size()) break;
    startArgument();
    return ' ';
  }
  ended_ = true;
  return '\r';
}

void parseCommandTail(RunState& run, const char* tail) {
  TextTail text{tail};
  parseTail(run, text);
}

void parseCommandTail(RunState& run, ArgumentTail& tail) { parseTail(run, tail); }

}  // namespace sfx
