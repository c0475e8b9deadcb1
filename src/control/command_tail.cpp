#include "control/command_tail.h"

namespace sfx {

bool parseCommandTail(RunState& run, const char* tail) {
  constexpr char kCr = '\r';
  // Room for the word, a '\' behind it and the NUL.
  constexpr std::size_t kWordLimit = kPathCapacity - 2;
  std::size_t write = 0;
  bool fits = true;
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
    // A word: it replaces any word before it. A '"' opens or closes a
    // quoted stretch, inside which blanks belong to the word; no file name
    // holds a '"', so the quotes themselves are not stored. A word too long
    // to hold is not cut, which would name another folder: it is refused,
    // unless a later word replaces it.
    write = 0;
    fits = true;
    bool quoted = false;
    while (c != kCr && c != '\0' && (quoted || static_cast<unsigned char>(c) > 0x20)) {
      if (c == '"') {
        quoted = !quoted;
      } else if (write < kWordLimit) {
        run.destination[write++] = c;
      } else {
        fits = false;
      }
      c = *p++;
    }
    // An empty word ("") names the current folder, as no word does.
    if (write == 0) continue;
    char last = run.destination[write - 1];
    if (last != '\\' && last != ':') run.destination[write++] = '\\';
  }
  if (!fits) write = 0;
  run.destination[write] = '\0';
  return fits;
}

}  // namespace sfx
