// Text and paths as the Windows platform layer turns them, apart from any
// system call, so that these rules can be tested on any system.
//
// Windows names its files in UTF-16. The layer hands out two byte forms:
//   - the system's own form (a SystemPath, the tool's paths and arguments,
//     the program's own path) is UTF-8, as on Linux; a lone surrogate, which
//     Windows names may hold, is written as UTF-8 writes any code point, so
//     every name comes back as it was;
//   - the logic's form (a LogicPath, the command tail, the console) is code
//     page 437, the format's own. The command tail may name a folder with a
//     character that code page lacks: it is written as "<XXXX>", its code
//     point in 4 to 6 upper-case hex digits. '<' and '>' cannot appear in a
//     Windows file name, so such an escape never stands for anything else;
//     and since it never stands for a character of code page 437, no escape
//     can spell a separator, a drive, a dot or any other character that
//     gives a path its shape. Only the tail's words are read back with their
//     escapes; the names an archive brings are code page 437 alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx::windows {

// The UTF-16 character that byte `byte` stands for: bytes below 80h as they
// are, the others as code page 437 shows them.
char16_t charOfByte(std::uint8_t byte);

// The byte that stands for `c` in code page 437 (characters below 80h as they
// are), or -1 when the code page has no byte for it.
int byteOfChar(char16_t c);

// Writes the byte form of the UTF-16 text `text` (`length` units) to `out`,
// escaping what code page 437 lacks, and a NUL behind it. Returns the number
// of bytes before the NUL, or -1 when they do not fit `capacity`.
std::ptrdiff_t bytesFromWide(const char16_t* text, std::size_t length, char* out, std::size_t capacity);

// Writes the UTF-16 form of the NUL-terminated byte text `bytes` to `out`,
// with `escapes` the escapes turned back into their characters, and a NUL
// behind it. Returns the number of units before the NUL, or -1 when they do
// not fit `capacity`.
std::ptrdiff_t wideFromBytes(const char* bytes, char16_t* out, std::size_t capacity, bool escapes = true);

// Writes the UTF-8 form of the UTF-16 text `text` (`length` units) to `out`,
// and a NUL behind it. Returns the number of bytes before the NUL, or -1 when
// they do not fit `capacity`.
std::ptrdiff_t utf8FromWide(const char16_t* text, std::size_t length, char* out, std::size_t capacity);

// Writes the UTF-16 form of the NUL-terminated UTF-8 text `text` to `out`,
// and a NUL behind it; a byte that starts no valid sequence stands for
// U+FFFD. Returns the number of units before the NUL, or -1 when they do not
// fit `capacity`.
std::ptrdiff_t wideFromUtf8(const char* text, char16_t* out, std::size_t capacity);

// The command tail in the NUL-terminated command line `line`, as Windows
// hands it to a program: everything behind the program's name, which ends at
// its closing quote when it begins with one, otherwise at the first blank or
// tab.
const char16_t* commandTailOf(const char16_t* line);

// True when the UTF-16 path `path` (`length` units) names, in one of its
// components, something Windows would not store as the file it names:
// a device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9,
// the last two also with a superscript 1, 2 or 3; in any case, with or
// without an extension), a name that ends in a dot or a blank (Windows would
// drop them), a ':' other than that of a drive at the start (a stream of a
// file), or a character no Windows name may hold (a control character,
// < > " | ? *). "." and ".." are not refused. A path in the device namespace
// ("\\.\") is refused whole.
bool hasRefusedComponent(const char16_t* path, std::size_t length);

// Why hasRefusedComponent refuses a path, for its first refused component.
enum class NameRefusal {
  None,             // nothing refused
  Device,           // a name Windows keeps for a device (or the device namespace)
  DotOrBlankAtEnd,  // Windows would drop the dot or blank at its end
  Stream,           // a ':' would name a stream of a file
  Character,        // a control character or one of < > " | ? *
};

// The first component of the UTF-16 path `path` (`length` units) that
// hasRefusedComponent refuses, and why: it begins at unit `at` and is
// `count` units long. None when nothing is refused.
NameRefusal refusedComponentOf(const char16_t* path, std::size_t length, std::size_t& at, std::size_t& count);

// The part of a name that Windows takes for a device's name: up to its first
// dot, blanks before that dropped ("con .txt" is "con").
std::size_t deviceBaseLength(const char16_t* name, std::size_t length);

// The error code of the logic for a Windows error code. Windows' own codes
// for a missing file (2), a missing path (3), too many open files (4), a
// refused access (5) and an invalid drive (15) mean what the logic means.
int dosErrorFromWindows(unsigned long error);

// Turns `length` console bytes into the UTF-16 text a console shows for them,
// in `out`, which has room for `length` units. Returns the number of units.
std::size_t consoleTextOf(const std::uint8_t* bytes, std::size_t length, char16_t* out);

}  // namespace sfx::windows
