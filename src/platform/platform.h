// The system services the extraction logic relies on, under names of our own.
//
// The logic was made for a small disk operating system: numbered handles,
// numbered error codes, a console of single bytes, memory counted in
// paragraphs of 16 bytes. This interface gives exactly those services; its
// implementations, all in this folder (POSIX, Windows, and the memory
// platform, which calls no system at all), are the only code that calls the
// system.
//
// Paths come in two kinds, each with its own type so that one is never taken
// for the other: a SystemPath is in the system's own form and goes to the
// system as it stands; a LogicPath is one the logic built, with '\' between
// its components, and the platform turns it into the system's form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sfx {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// Error codes, as the logic distinguishes them.
namespace dos {
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kFileExists = 80;      // a name taken that was free when the file was created
inline constexpr int kGeneralFailure = 31;  // shown by the default row of the error table
inline constexpr int kReadFault = 100;      // "Disk read error"
inline constexpr int kWriteFault = 101;     // "Disk full or write error"
}  // namespace dos

enum class SeekOrigin { FromStart, FromCurrent };

// A path in the system's own form: the program's own file, a file or folder
// the user named. Never rewritten.
class SystemPath {
 public:
  constexpr explicit SystemPath(const char* text) : text_(text) {}
  constexpr const char* text() const { return text_; }

 private:
  const char* text_;  // NUL-terminated
};

// How the names of a LogicPath are spelt: in code page 437, as the plain
// format gives them, or in UTF-8, as the records of ours give the paths of
// the sender's disk.
enum class NameEncoding : std::uint8_t { Cp437, Utf8 };

// A path the logic built: components separated by '\'.
class LogicPath {
 public:
  constexpr explicit LogicPath(const char* text, NameEncoding encoding = NameEncoding::Cp437)
      : text_(text), encoding_(encoding) {}
  constexpr const char* text() const { return text_; }
  constexpr NameEncoding encoding() const { return encoding_; }

 private:
  const char* text_;  // NUL-terminated
  NameEncoding encoding_;
};

// Where a member's file goes: the destination folder the user chose, which
// may itself be a link or lie behind one ("" for the current folder), and
// the member's own path below it, built from the archive: its stored folders
// and its name. A folder of `below` is only ever entered as a real folder,
// never through a link.
struct MemberPath {
  SystemPath destination;
  LogicPath below;
};

// Where console text comes from, for a terminal to be shown only what it
// should act on.
enum class ConsoleText : std::uint8_t {
  Program,  // the program's own words, and the echo of a key
  Note,     // a note from the archive: text, and colour that passes
  Name,     // a name or a path: text only, every control byte shown as \xNN
};

// What a file placed whole is stamped with: the packed date and time, taken
// as local time, or, with `hasModified`, the moment to the second; and the
// executable bits of `mode` (0111 of a POSIX mode), as far as the user's
// file creation mask lets them.
struct WholeOutputStamp {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  bool hasModified = false;
  std::int64_t modified = 0;
  std::uint16_t mode = 0;
};

// The step of placeWholeOutput that failed.
enum class WholeOutputStep : std::uint8_t { Create, Write, Close };

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens an existing file for reading. Returns 0 and sets `handle`, or an
  // error code (2 not found, 3 path not found, 4 too many open files,
  // 5 access denied or a directory).
  virtual int openForReading(SystemPath path, Handle& handle) = 0;

  // Reads up to `count` bytes at the handle's position and advances it.
  // Returns 0 with `got` set (below `count` only at the end of the file, 0
  // there), or an error code (100 for a failed read). Small reads, such as
  // a scan one byte at a time, are served from a buffer.
  virtual int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;

  // Moves the handle's position and returns the new one. A position past the
  // end of the file is allowed: reads there return 0 bytes. A move past the
  // largest 32-bit position stops there; it never wraps round.
  virtual std::uint32_t seek(Handle handle, std::int64_t offset, SeekOrigin origin) = 0;

  // Closes a handle from openForReading.
  virtual void close(Handle handle) = 0;

  // Creates an empty output file that will take the place of `path`. The
  // bytes go to a new file beside the target; an existing file at `path` is
  // not touched until finishOutput keeps the new one. Returns 0 and sets
  // `handle`, or an error code: 3 when a directory on the path is missing,
  // 5 when the target is a directory or a file the user may not replace.
  virtual int createOutput(const MemberPath& path, Handle& handle) = 0;

  // Writes `count` bytes to an output file. Returns 0 with `written` set
  // (below `count` when the disk is full), or an error code.
  virtual int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                    std::uint32_t& written) = 0;

  // Stamps an output file with a packed date and time, taken as local time.
  virtual void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) = 0;

  // Stamps an output file with a moment to the second: seconds since
  // 1970-01-01 00:00:00 UTC. A platform that cannot keeps the packed date
  // and time.
  virtual void setModifiedTime(Handle handle, std::int64_t seconds) {
    static_cast<void>(handle);
    static_cast<void>(seconds);
  }

  // Gives an output file the executable bits of `mode` (0111 of a POSIX
  // mode), as far as the user's file creation mask lets them. A system
  // without such bits does nothing.
  virtual void setExecutable(Handle handle, std::uint16_t mode) {
    static_cast<void>(handle);
    static_cast<void>(mode);
  }

  // Closes an output file. With `keep` it replaces the target in one step;
  // without, it is removed and the target stays as it was. Returns 0 or an
  // error code (the file is removed then too). A target where nothing stood
  // when the output was created is taken only while it is still free: when
  // a file has appeared there since, nothing is replaced and the result is
  // 80, with the output still open, neither placed nor removed. The caller
  // then decides as for any existing file, and finishes it once more:
  // replaceOutput, or finishOutput without `keep`.
  virtual int finishOutput(Handle handle, bool keep) = 0;

  // Closes an output file that finishOutput left open, putting it in place
  // of whatever stands at its target now. Returns 0 or an error code (the
  // file is removed then too). A platform whose finishOutput never leaves
  // a file open needs no other.
  virtual int replaceOutput(Handle handle) { return finishOutput(handle, true); }

  // True when the platform writes a small file more cheaply in one call,
  // placeWholeOutput, than through createOutput and its handle.
  virtual bool placesWholeOutputs() { return false; }

  // Writes a complete file at `path` in one call, only while nothing stands
  // there: made under its name, its `count` bytes written, stamped with
  // `stamp` (as setDateTime, setModifiedTime and setExecutable would) and
  // closed, with the signals that end the program held back meanwhile, so
  // that the name never shows a part of the file for longer than the call.
  // Returns 0 when the file is in place; 80 when something stands at the
  // name, nothing touched (the caller goes the way of createOutput); or an
  // error code, with nothing left behind, and `failed` telling the step:
  // the create (3 when a folder on the way is missing, 5 as createOutput
  // refuses), the write (101 for a full disk, as a short write), or the
  // close. Only called where placesWholeOutputs.
  virtual int placeWholeOutput(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count,
                               const WholeOutputStamp& stamp, WholeOutputStep& failed) {
    static_cast<void>(path);
    static_cast<void>(bytes);
    static_cast<void>(count);
    static_cast<void>(stamp);
    failed = WholeOutputStep::Create;
    return dos::kGeneralFailure;
  }

  // Makes a directory: with `below` empty, the destination and any missing
  // folder above it; otherwise the last folder that `below` names, inside
  // the others. The result is not looked at by the logic.
  virtual void makeDirectory(const MemberPath& path) = 0;

  // True when a file (not a directory) exists at `path`.
  virtual bool fileExists(const MemberPath& path) = 0;

  // True when `path` names a directory.
  virtual bool isSystemDirectory(SystemPath path) = 0;

  // `path` in the system's own form, into `buffer`. False when it does not
  // fit.
  virtual bool systemFormOf(LogicPath path, char* buffer, std::size_t capacity) = 0;

  // Console output, one byte as it is. Output is buffered: flushConsole
  // sends it, and reading a key flushes first.
  virtual void writeConsole(std::uint8_t byte) = 0;
  // `count` console bytes, each as writeConsole takes it: by default byte by
  // byte through it, so that a wrapper which sees writeConsole sees them
  // all. A console that drops its text drops them at once.
  virtual void writeConsoleBytes(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) writeConsole(bytes[i]);
  }
  virtual void flushConsole() = 0;
  // The console bytes that follow, up to the next call, are one piece of
  // text of `kind`. A console that shows only some bytes (a terminal) ends
  // the piece before at this call: what it left open (a sequence not
  // finished, a colour or an attribute set) goes no further, so that each
  // piece of the archive's text, and the program's own text, starts as the
  // terminal stood before it. A console that takes the bytes as they are
  // (a file, a pipe) sees nothing of it.
  virtual void startConsoleText(ConsoleText kind) { static_cast<void>(kind); }
  // Output that may wait for more to follow at once (a progress bar drawn
  // in full, which the rest of its line follows): a console that nobody
  // watches as it changes (a file, a pipe) may keep it until more comes or
  // its buffer fills; a terminal is sent it now, as by flushConsole.
  virtual void flushConsoleSoon() { flushConsole(); }

  // Reads one key and echoes it. Returns the byte, or -1 when the input has
  // ended.
  virtual int readKey() = 0;

  // Memory, in paragraphs of 16 bytes: the largest block that can still be
  // had, and one block of that many paragraphs (nullptr when it cannot be).
  virtual std::uint32_t largestFreeBlock() = 0;
  virtual void* allocate(std::uint32_t paragraphs) = 0;

  // The path of the running program's own file, in the system's form, into
  // `buffer`. Returns false when it cannot be told.
  virtual bool ownFilePath(char* buffer, std::size_t capacity) = 0;
};

}  // namespace sfx
