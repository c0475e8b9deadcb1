// 8.3 member and folder names, and short names made for the names that are
// not.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sfx::tool {

// True when `name`, in code page 437, is a DOS 8.3 file name: 1 to 8
// characters, then optionally a dot and 1 to 3 characters, every character
// a letter, a digit, one of ! # $ % & ' ( ) - @ ^ _ ` { } ~ or a character
// of code page 437 from 80h to FEh (its letters, signs and lines; FFh, a
// blank that looks like none, is not taken). Case does not matter.
bool isDosName(std::string_view name);

// The name under which a file or folder called `diskName` (UTF-8, as the
// system names it) is stored: its code page 437 form upper-cased, when that
// is an 8.3 name; nothing when it is not, or when code page 437 cannot hold
// it.
std::optional<std::string> storedNameFor(std::string_view diskName);

// The start of a short name made for `diskName`, the conventional way: in
// code page 437 and upper case, blanks and leading dots dropped, every
// character an 8.3 name cannot hold replaced by '_', the extension taken
// behind the last dot and the other dots dropped, the base cut to 8 and the
// extension to 3 characters.
struct ShortNameBasis {
  std::string base;       // 1 to 8 characters ("_" when nothing is left)
  std::string extension;  // 0 to 3 characters
};
ShortNameBasis shortNameBasis(std::string_view diskName);

// The basis with the numeric tail `~n` (n >= 1): the base cut so that base
// and tail fit 8 characters, then the extension ("LONGNA~1.TXT").
std::string numberedName(const ShortNameBasis& basis, unsigned n);

// `s` with a-z turned into A-Z; every other byte unchanged.
std::string upperCased(std::string s);

}  // namespace sfx::tool
