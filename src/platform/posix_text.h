// Text as the POSIX platform layer reads and writes it, apart from any
// system call, so that these rules can be tested on their own: the error
// codes of system error numbers, the character set a locale's name names,
// and the command tail that a program's arguments make.
#pragma once

#include <cstddef>

namespace sfx::posix {

// The error code of the logic for a system error number.
int dosErrorFromErrno(int error);

// True when the locale that the environment values LC_ALL, LC_CTYPE and LANG
// select (the first one set and not empty; nullptr for one not set) names
// the UTF-8 character set, as in "en_US.UTF-8", "C.utf8" or "de_DE.UTF-8@euro".
bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// Joins `count` arguments with single blanks into a command tail ended by CR
// and a NUL. Here an absolute path also begins with '/', so an argument that
// begins with '/' and whose first component is longer than one character and
// names a directory (asked through `isDirectory`, e.g. "/home/me/out") is a
// destination, not an option group: it goes in with its '/' written as '\'.
// Every other argument goes in as it stands. Each argument stays one word of
// the tail: one that holds a blank (or any character up to 20h) goes in
// between '"' quotes, and a '"' of an argument itself is left out, as no
// file name can hold one. False when the tail does not fit `capacity` bytes.
bool joinArguments(int count, const char* const* arguments, bool (*isDirectory)(const char* path), char* tail,
                   std::size_t capacity);

}  // namespace sfx::posix
