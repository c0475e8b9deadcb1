#include "control/command_tail.h"

namespace sfx {

namespace {

bool isAbsolutePathArgument(const std::string& argument,
                            const std::function<bool(const std::string&)>& isDirectory) {
  if (argument.size() < 3 || argument[0] != '/') return false;
  std::size_t end = argument.find('/', 1);
  std::string first = argument.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  return first.size() > 1 && isDirectory("/" + first);
}

}  // namespace

std::string buildCommandTail(const std::vector<std::string>& arguments,
                             const std::function<bool(const std::string&)>& isDirectory) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    std::string argument = arguments[i];
    if (isAbsolutePathArgument(argument, isDirectory)) {
      for (char& c : argument) {
        if (c == '/') c = '\\';
      }
    }
    tail += argument;
  }
  tail += '\r';
  return tail;
}

void parseCommandTail(RunState& run, const char* tail) {
  constexpr char kCr = '\r';
  // Room for the word, a '\' behind it and the NUL.
  constexpr std::size_t kWordLimit = kPathCapacity - 2;
  std::size_t write = 0;
  const char* p = tail;
  char c = *p++;
  for (;;) {
    if (c == kCr || c == '\0') break;
    if (static_cast<unsigned char>(c) <= 0x20) {
      c = *p++;
      continue;
    }
    if (c == '/') {
      char o = *p++;
      if (o == '\0') break;
      if (static_cast<unsigned char>(o) >= 'a') o = static_cast<char>(o - 0x20);
      if (o == 'W' || o == 'P' || o == 'N') {
        if (o == 'W') run.flagW = 1;
        if (o == 'P') run.flagP = 1;
        if (o == 'N') run.flagN = 1;
        o = *p++;
      }
      // Anything but a blank or the end of the tail belongs to the option.
      while (o != ' ' && o != kCr && o != '\0') o = *p++;
      if (o != ' ') break;
      c = *p++;
      continue;
    }
    // A word: it replaces any word before it.
    write = 0;
    while (static_cast<unsigned char>(c) > 0x20) {
      if (write < kWordLimit) run.destination[write++] = c;
      c = *p++;
    }
    char last = run.destination[write - 1];
    if (last != '\\' && last != ':') run.destination[write++] = '\\';
  }
  run.destination[write] = '\0';
}

}  // namespace sfx
