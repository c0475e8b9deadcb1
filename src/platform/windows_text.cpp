/*
 * Converts text between UTF-16 and the two byte forms, judges whether Windows would store a path
 * as written, and maps Windows error codes to the logic's. Nothing here keeps state: each function
 * works on what its caller passes in. The code page 437 side rests on charOfByte and byteOfChar,
 * and bytesFromWide and readEscape must agree on one spelling for each escape. A converter that
 * returns -1 may have filled part of its output without the NUL. For paths, refusedComponentOf
 * splits at the separators and refusalOfComponent judges each piece.
 */
#include "platform/windows_text.h"

#include "platform/cp437.h"
#include "platform/platform.h"

namespace sfx::windows {

namespace {

// Windows error codes that the logic tells apart.
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorPathNotFound = 3;
constexpr unsigned long kErrorTooManyOpenFiles = 4;
constexpr unsigned long kErrorAccessDenied = 5;
constexpr unsigned long kErrorInvalidDrive = 15;
constexpr unsigned long kErrorWriteProtect = 19;
constexpr unsigned long kErrorNotReady = 21;
constexpr unsigned long kErrorCrc = 23;
constexpr unsigned long kErrorWriteFault = 29;
constexpr unsigned long kErrorReadFault = 30;
constexpr unsigned long kErrorSharingViolation = 32;
constexpr unsigned long kErrorLockViolation = 33;
constexpr unsigned long kErrorHandleDiskFull = 39;
constexpr unsigned long kErrorBadNetPath = 53;
constexpr unsigned long kErrorBadNetName = 67;
constexpr unsigned long kErrorFileExists = 80;
constexpr unsigned long kErrorDiskFull = 112;
constexpr unsigned long kErrorInvalidName = 123;
constexpr unsigned long kErrorBadPathName = 161;
constexpr unsigned long kErrorAlreadyExists = 183;
constexpr unsigned long kErrorFilenameTooLong = 206;
constexpr unsigned long kErrorDirectory = 267;

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isSurrogateLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isSurrogateTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Lower-case digits are refused, so "<04ab>" is no second spelling of "<04AB>". A NUL gives -1
// too, which keeps readEscape from running past the end of the text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an escape at `p`: '<', 4 to 6 hex digits, '>', standing for a code
// point that code page 437 lacks. Returns its length and sets `code`, or 0
// when `p` holds none.
std::size_t readEscape(const char* p, std::uint32_t& code) {
  if (p[0] != '<') return 0;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (digits < 6 && hexValue(p[1 + digits]) >= 0) {
    value = value * 16 + static_cast<std::uint32_t>(hexValue(p[1 + digits]));
    ++digits;
  }
  if (digits < 4 || p[1 + digits] != '>' || value > 0x10FFFF) return 0;
  // A longer spelling than needed is not ours either: each character has one.
  if (digits > 4 && value <= 0xFFFF) return 0;
  if (digits > 5 && value <= 0xFFFFF) return 0;
  // "<005C>" has the value 5Ch, which byteOfChar knows, so it is no escape: wideFromBytes then
  // copies its six characters as they stand, and no backslash appears.
  if (value <= 0xFFFF && byteOfChar(static_cast<char16_t>(value)) >= 0) return 0;
  code = value;
  return digits + 2;
}

char16_t upper(char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 0x20) : c; }

// Only `text` is folded, so `name` must be in upper case. Both must end together: neither "CO" nor
// "CONX" matches "CON".
bool equalsIgnoringCase(const char16_t* text, std::size_t length, const char* name) {
  std::size_t i = 0;
  for (; i < length && name[i] != '\0'; ++i) {
    if (upper(text[i]) != static_cast<unsigned char>(name[i])) return false;
  }
  return i == length && name[i] == '\0';
}

// Judges the base alone: "com1.tar.gz" has the base "com1" and is a device, while "COM10" with its
// five units and "COM0" are not.
bool isDeviceName(const char16_t* name, std::size_t length) {
  const std::size_t base = deviceBaseLength(name, length);
  constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (equalsIgnoringCase(name, base, device)) return true;
  }
  if (base != 4) return false;
  if (!equalsIgnoringCase(name, 3, "COM") && !equalsIgnoringCase(name, 3, "LPT")) return false;
  const char16_t digit = name[3];
  return (digit >= '1' && digit <= '9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

// An empty name passes, as doubled, leading and trailing separators produce one. The order of the
// tests settles the reason given: "NUL:" is reported as Stream and "NUL " as DotOrBlankAtEnd, not
// as Device.
NameRefusal refusalOfComponent(const char16_t* name, std::size_t length) {
  if (length == 0) return NameRefusal::None;
  if (length == 1 && name[0] == '.') return NameRefusal::None;
  if (length == 2 && name[0] == '.' && name[1] == '.') return NameRefusal::None;
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = name[i];
    if (c == ':') return NameRefusal::Stream;
    if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
      return NameRefusal::Character;
    }
  }
  if (name[length - 1] == '.' || name[length - 1] == ' ') return NameRefusal::DotOrBlankAtEnd;
  return isDeviceName(name, length) ? NameRefusal::Device : NameRefusal::None;
}

bool isSeparator(char16_t c) { return c == '\\' || c == '/'; }

}  // namespace

char16_t charOfByte(std::uint8_t byte) { return byte < 0x80 ? byte : kCp437High[byte - 0x80]; }

int byteOfChar(char16_t c) {
  if (c < 0x80) return c;
  for (int i = 0; i < 128; ++i) {
    if (kCp437High[i] == c) return 0x80 + i;
  }
  return -1;
}

std::ptrdiff_t bytesFromWide(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int byte = byteOfChar(text[i]);
    if (byte >= 0) {
      if (n + 1 >= capacity) return -1;
      out[n++] = static_cast<char>(byte);
      continue;
    }
    std::uint32_t code = text[i];
    // The pair D83D DE00 gives 10000h + F400h + 200h = 1F600h, written "<1F600>". A surrogate
    // without its partner keeps its own value and becomes a four-digit escape.
    if (isSurrogateLead(text[i]) && i + 1 < length && isSurrogateTrail(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    // The fewest digits that hold the code, but at least four; readEscape rejects a longer
    // spelling, so the two must change together.
    const std::size_t digits = code > 0xFFFFF ? 6 : code > 0xFFFF ? 5 : 4;
    if (n + digits + 2 >= capacity) return -1;
    out[n++] = '<';
    for (std::size_t d = digits; d-- > 0;) out[n++] = kHexDigits[(code >> (4 * d)) & 0xF];
    out[n++] = '>';
  }
  if (n >= capacity) return -1;
  out[n] = '\0';
  return static_cast<std::ptrdiff_t>(n);
}

namespace {

// Appends `code` to out[0..n) in UTF-16, a pair of surrogates above U+FFFF,
// leaving room for the terminating zero; false when it does not fit.
inline bool appendUtf16(std::uint32_t code, char16_t* out, std::size_t& n, std::size_t capacity) {
  if (code > 0xFFFF) {
    if (n + 2 >= capacity) return false;
    // For 1F600h the rest is F600h: its upper ten bits, 3Dh, give D83D and its lower ten, 200h,
    // give DE00.
    out[n++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    out[n++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    return true;
  }
  if (n + 1 >= capacity) return false;
  out[n++] = static_cast<char16_t>(code);
  return true;
}

}  // namespace

std::ptrdiff_t wideFromBytes(const char* bytes, char16_t* out, std::size_t capacity, bool escapes) {
  std::size_t n = 0;
  for (const char* p = bytes; *p != '\0';) {
    std::uint32_t code = 0;
    const std::size_t escape = escapes ? readEscape(p, code) : 0;
    if (escape == 0) {
      if (n + 1 >= capacity) return -1;
      // The cast matters where char is signed: without it a byte from 80h up would become a
      // negative number.
      out[n++] = charOfByte(static_cast<std::uint8_t>(*p++));
      continue;
    }
    p += escape;
    if (!appendUtf16(code, out, n, capacity)) return -1;
  }
  if (n >= capacity) return -1;
  out[n] = 0;
  return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t utf8FromWide(const char16_t* text, std::size_t length, char* out, std::size_t capacity) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t code = text[i];
    if (isSurrogateLead(text[i]) && i + 1 < length && isSurrogateTrail(text[i + 1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    // A lone surrogate falls in the three-byte range; wideFromUtf8 accepts that form, so the unit
    // survives the way there and back.
    const std::size_t bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (n + bytes >= capacity) return -1;
    if (bytes == 1) {
      out[n++] = static_cast<char>(code);
      continue;
    }
    // Indexed by the number of bytes, so the first two entries are fillers. U+20AC takes three:
    // E0h with the top bits 2 gives E2h, then 82h and ACh follow.
    static constexpr std::uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    out[n++] = static_cast<char>(kLead[bytes] | (code >> (6 * (bytes - 1))));
    for (std::size_t k = bytes - 1; k-- > 0;) out[n++] = static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
  }
  if (n >= capacity) return -1;
  out[n] = '\0';
  return static_cast<std::ptrdiff_t>(n);
}

std::ptrdiff_t wideFromUtf8(const char* text, char16_t* out, std::size_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t n = 0;
  while (*p != 0) {
    // These values stand unless a whole valid sequence is found, so after a bad byte reading
    // resumes at the very next one.
    std::uint32_t code = 0xFFFD;
    std::size_t length = 1;
    const std::size_t expected = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xE ? 3 : (*p >> 3) == 0x1E ? 4 : 0;
    if (expected == 1) {
      code = *p;
    } else if (expected > 1) {
      // Keeps the payload bits of the lead byte: five, four or three for a length of 2, 3 or 4.
      // The loop below stops at a NUL, which is no continuation byte, so a cut-off sequence is not
      // read past its end.
      std::uint32_t value = *p & (0x7F >> expected);
      std::size_t k = 1;
      while (k < expected && (p[k] & 0xC0) == 0x80) value = (value << 6) | (p[k++] & 0x3F);
      // The least value that needs each length. C0h AFh would give 2Fh, below 80h, so it turns
      // into two U+FFFD and not into a '/'.
      static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      // Overlong forms and values beyond Unicode are not ours: each byte of
      // them stands for U+FFFD.
      if (k == expected && value >= kSmallest[expected] && value <= 0x10FFFF) {
        code = value;
        length = expected;
      }
    }
    p += length;
    if (!appendUtf16(code, out, n, capacity)) return -1;
  }
  if (n >= capacity) return -1;
  out[n] = 0;
  return static_cast<std::ptrdiff_t>(n);
}

// The result points into `line` and keeps the blank before the first argument: "tool a b" gives "
// a b". With no closing quote the tail is empty.
const char16_t* commandTailOf(const char16_t* line) {
  const char16_t* p = line;
  if (*p == '"') {
    ++p;
    while (*p != 0 && *p != '"') ++p;
    if (*p == '"') ++p;
    return p;
  }
  while (*p != 0 && *p != ' ' && *p != '\t') ++p;
  return p;
}

NameRefusal refusedComponentOf(const char16_t* path, std::size_t length, std::size_t& at, std::size_t& count) {
  std::size_t i = 0;
  at = 0;
  count = length;
  if (length >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[3] == '\\') {
    if (path[2] == '.') return NameRefusal::Device;  // the device namespace
    if (path[2] == '?') i = 4;                       // a long path: what follows is an ordinary one
  }
  // A drive, as in "C:\OUT" or "C:OUT".
  if (i + 1 < length && path[i + 1] == ':' &&
      ((path[i] >= 'A' && path[i] <= 'Z') || (path[i] >= 'a' && path[i] <= 'z'))) {
    // Steps over the drive's colon, which refusalOfComponent would otherwise report as Stream.
    i += 2;
  }
  // In "C:\OUT\nul.txt" the empty piece at 2 and "OUT" at 3 pass, then "nul.txt" is refused with
  // `at` 7 and `count` 7. The last round sets `i` to length + 1, which ends the loop.
  while (i <= length) {
    std::size_t end = i;
    while (end < length && !isSeparator(path[end])) ++end;
    const NameRefusal refusal = refusalOfComponent(path + i, end - i);
    if (refusal != NameRefusal::None) {
      at = i;
      count = end - i;
      return refusal;
    }
    i = end + 1;
  }
  return NameRefusal::None;
}

bool hasRefusedComponent(const char16_t* path, std::size_t length) {
  std::size_t at = 0, count = 0;
  return refusedComponentOf(path, length, at, count) != NameRefusal::None;
}

// The first dot counts, not the last: "con.tar.gz" gives 3, and ".nul" gives 0.
std::size_t deviceBaseLength(const char16_t* name, std::size_t length) {
  std::size_t base = 0;
  while (base < length && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  return base;
}

// Several Windows codes share one result, so the way back is lost: a file that exists already and
// one locked by another process both read as access denied. A code not listed, 0 included, becomes
// the general failure.
int dosErrorFromWindows(unsigned long error) {
  switch (error) {
    case kErrorFileNotFound:
      return dos::kFileNotFound;
    case kErrorPathNotFound:
    case kErrorInvalidName:
    case kErrorBadPathName:
    case kErrorFilenameTooLong:
    case kErrorDirectory:
    case kErrorBadNetPath:
    case kErrorBadNetName:
      return dos::kPathNotFound;
    case kErrorTooManyOpenFiles:
      return dos::kTooManyOpenFiles;
    case kErrorAccessDenied:
    case kErrorWriteProtect:
    case kErrorSharingViolation:
    case kErrorLockViolation:
    case kErrorFileExists:
    case kErrorAlreadyExists:
      return dos::kAccessDenied;
    case kErrorInvalidDrive:
    case kErrorNotReady:
      return dos::kInvalidDrive;
    case kErrorCrc:
    case kErrorReadFault:
      return dos::kReadFault;
    case kErrorWriteFault:
    case kErrorDiskFull:
    case kErrorHandleDiskFull:
      return dos::kWriteFault;
    default:
      return dos::kGeneralFailure;
  }
}

// One unit comes out for each byte, control bytes and 0 included. Escapes are not read, and no NUL
// is added.
std::size_t consoleTextOf(const std::uint8_t* bytes, std::size_t length, char16_t* out) {
  for (std::size_t i = 0; i < length; ++i) out[i] = charOfByte(bytes[i]);
  return length;
}

}  // namespace sfx::windows
