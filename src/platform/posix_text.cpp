#include "platform/posix_text.h"

#include <errno.h>

#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

namespace sfx::posix {

namespace {

// Room for the first component of an argument, as for any path.
constexpr std::size_t kPathBytes = 4096 + 256;

// True for "/home/me/out" when "/home" is a directory: a path, not options.
bool isAbsolutePathArgument(const char* argument, bool (*isDirectory)(const char* path)) {
  if (argument[0] != '/') return false;
  std::size_t end = 1;
  while (argument[end] != '\0' && argument[end] != '/') ++end;
  if (end < 3 || end >= kPathBytes) return false;  // a first component of one character is an option
  char first[kPathBytes];
  std::memcpy(first, argument, end);
  first[end] = '\0';
  return isDirectory(first);
}

// True when `argument` holds a character that the tail would take as the
// end of a word.
bool holdsWordEnd(const char* argument) {
  for (const char* p = argument; *p != '\0'; ++p) {
    if (static_cast<unsigned char>(*p) <= 0x20) return true;
  }
  return false;
}

}  // namespace

bool joinArguments(int count, const char* const* arguments, bool (*isDirectory)(const char* path), char* tail,
                   std::size_t capacity) {
  std::size_t length = 0;
  const auto put = [&](char c) {
    if (length + 1 > capacity) return false;
    tail[length++] = c;
    return true;
  };
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    const bool path = isAbsolutePathArgument(argument, isDirectory);
    // Each argument stays one word: one that holds a blank goes in quoted,
    // and its own '"' characters, which no file name holds and the tail
    // would read as quotes, are left out.
    const bool quote = holdsWordEnd(argument);
    if (i > 0 && !put(' ')) return false;
    if (quote && !put('"')) return false;
    for (const char* p = argument; *p != '\0'; ++p) {
      if (*p == '"') continue;
      if (!put(path && *p == '/' ? '\\' : *p)) return false;
    }
    if (quote && !put('"')) return false;
  }
  if (length + 2 > capacity) return false;
  tail[length++] = '\r';
  tail[length] = '\0';
  return true;
}

int dosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return dos::kAccessDenied;
    case ENXIO:
    case ENODEV:
      return dos::kInvalidDrive;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kWriteFault;
    case EIO:
      return dos::kReadFault;
    default:
      return dos::kGeneralFailure;
  }
}

bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = nullptr;
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value && value[0] != '\0') {
      name = value;
      break;
    }
  }
  if (!name) return false;
  const char* codeset = std::strchr(name, '.');
  if (!codeset) return false;
  // The character set runs from the '.' to a '@' modifier or the end; case
  // and dashes do not count ("UTF-8", "utf8").
  const char* want = "utf8";
  for (const char* p = codeset + 1; *p != '\0' && *p != '@'; ++p) {
    if (*p == '-') continue;
    const char lower = *p >= 'A' && *p <= 'Z' ? static_cast<char>(*p + ('a' - 'A')) : *p;
    if (*want == '\0' || lower != *want) return false;
    ++want;
  }
  return *want == '\0';
}

}  // namespace sfx::posix
