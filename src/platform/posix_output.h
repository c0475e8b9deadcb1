// Member output files on a POSIX system.
//
// The names below the destination are the archive's, in code page 437 (or
// UTF-8, from the records of ours); each goes on the disk in UTF-8, the
// system's own encoding.
//
// A member's file goes into a folder below the destination that is reached
// from the destination one folder at a time, each entered as a real folder
// and never through a link: whatever stands in the destination, no member is
// written anywhere else. The file is written without a name where the system
// allows it and gets its name only once it is complete, so that an interrupt,
// a kill or a power cut leaves nothing behind; elsewhere it is written under
// a temporary name beside its target, and the signals that end the program
// are held back while that name is made and recorded, and while it is
// renamed and cleared. A file without a name that replaces an existing one
// needs such a name too, for the instant between its link and its rename:
// no call puts it in the other's place at once, and a kill that cannot be
// caught, right then, leaves that name. A file whose target was free takes
// the name only while it still is: one that appeared meanwhile is the
// caller's to decide about. A small file that is written whole in one call
// (placeWhole) takes its name at once, only where none stands, with the
// signals held from its create to its close: an interrupt finds it whole or
// gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace sfx::posix {

// Room for one name in a folder and its NUL.
inline constexpr std::size_t kFileNameBytes = 256;

// Writes `count` bytes to `fd`, going on after an interrupted call. Returns
// 0 with `written` set, below `count` when the disk is full, or an error
// code (101 where no other fits).
int writeAll(int fd, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written);

// One member's file while it is written.
struct OutputFile {
  bool open = false;
  int fd = -1;
  int folder = -1;                   // the folder it goes into
  bool ownsFolder = false;           // `folder` is closed with the file
  char name[kFileNameBytes] = {};    // its name in the folder
  char temporary[kFileNameBytes] = {};  // the name it has while written; "" while it has none
  // Something stood at the name when the file was made, and the file takes
  // its place, whatever stands there by then. Without, the name is taken
  // only while it is still free.
  bool replaces = true;
};

// Makes a file in its folder and puts it in place of its target once it is
// complete. The file's folder and name are set by the caller, who owns the
// folder.
class FilePlacer {
 public:
  FilePlacer();

  // Writes every file from now on under a temporary name, as where the
  // system cannot write a file without one.
  void nameEveryFile() { unnamed_ = false; }
  // The next file goes into another folder, whose file system may write a
  // file without a name where the last one could not.
  void folderChanged() { unnamedRefused_ = false; }

  // Creates `file`, whose folder and name are set, with permissions `mode`
  // (less the process's mask). Returns 0, or an error code (3 when the
  // folder has gone).
  int create(OutputFile& file, unsigned mode = 0666);

  // Puts `file` in place of its target (with `keep`) or removes it, and
  // closes it; its folder stays open. Returns 0 or an error code; the file
  // is removed then too. A file that does not replace its target, where a
  // name has appeared at the target since it was made, is not put in place:
  // the result is 80 and the file stays as it is, for replace or for
  // finish without `keep`.
  int finish(OutputFile& file, bool keep);

  // Puts `file` in place of whatever stands at its target now, and closes
  // it. Returns 0 or an error code; the file is removed then too.
  int replace(OutputFile& file);

  // Called from a signal handler: removes the temporary name of `file`, if
  // it has one on the disk. Only async-signal-safe calls.
  static void removeTemporary(const OutputFile& file);

 private:
  int createUnnamed(OutputFile& file, unsigned mode);
  int createNamed(OutputFile& file, unsigned mode);
  int placeNamed(OutputFile& file);
  int placeNamedAtFreeName(OutputFile& file);
  int placeUnnamed(OutputFile& file);
  int placeUnnamedOver(OutputFile& file);
  int renameIntoPlace(OutputFile& file);
  int closeBeforePlacing(OutputFile& file);
  int linkUnder(OutputFile& file, const char* name);
  void nextTemporaryName(OutputFile& file);

  bool unnamed_ = true;
  bool unnamedRefused_ = false;  // the folder's file system writes no file without a name
  int procChecked_ = -1;  // 1 when files without a name can be named through /proc, 0 when not, -1 untold
  unsigned long pid_ = 0;
  unsigned counter_ = 0;
};

// The files of members, each in the folder below the destination that its
// path names.
class OutputFiles {
 public:
  // Files that may be open at once, numbered from 0.
  static constexpr int kSlots = 8;

  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // True when something other than a folder stands at `path`: a file, or a
  // link of any kind, dangling or not.
  bool exists(const MemberPath& path);

  // Creates file number `slot` for `path`. Returns 0, or an error code: 3
  // when a folder on the way is missing; 5 when one is a link or not a
  // folder, when the target is a folder or a read-only file, or when a name
  // on the way is not one a folder can hold.
  int create(const MemberPath& path, int slot);

  // The descriptor to write file `slot` through.
  int descriptor(int slot) const { return files_[slot].fd; }

  // Puts file `slot` in place of its target (with `keep`) or removes it, and
  // closes it. Returns 0 or an error code; the file is removed then too.
  // Where nothing stood at the target when the file was created and a name
  // has appeared there since, the result is 80 and the file stays open,
  // neither placed nor removed, for replace or for finish without `keep`.
  int finish(int slot, bool keep);

  // Puts file `slot` in place of whatever stands at its target now, and
  // closes it. Returns 0 or an error code; the file is removed then too.
  int replace(int slot);

  // A small file whole, in one go: made under its name at `path` only while
  // nothing stands there (with `mode`, less the process's mask), its
  // `count` bytes written, stamped with `seconds` where `stamped`, and
  // closed, the ending signals held back throughout. Returns 0; 80 when
  // something stands at the name, nothing touched; or an error code, the
  // file removed, with `failed` the step (as Platform::placeWholeOutput).
  int placeWhole(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count, unsigned mode,
                 bool stamped, std::int64_t seconds, WholeOutputStep& failed);

  // Makes a folder: with `below` empty the destination and every missing
  // folder on the way to it (following links: the destination is the user's
  // own word), otherwise the last folder of `below`, inside the others.
  void makeFolder(const MemberPath& path);

  // Writes every file from now on under a temporary name.
  void nameEveryFile() { placer_.nameEveryFile(); }

  // Called from a signal handler: removes every temporary name on the disk.
  // Only async-signal-safe calls.
  void removeTemporaries() const;

 private:
  // Enters the folder `path` goes into and gives the name of its file as
  // the disk holds it.
  int enter(const MemberPath& path, int& folder, char (&name)[kFileNameBytes]);
  int look(int folder, const char* name, unsigned& mode);
  void forgetFolder();
  void release(OutputFile& file);

  OutputFile files_[kSlots];
  FilePlacer placer_;

  // The folder the last member went into, kept open for the next: the
  // destination and the folders below it that lead there.
  int folder_ = -1;
  char destination_[4096 + 256] = {};
  char below_[4096 + 256] = {};
  NameEncoding belowEncoding_ = NameEncoding::Cp437;

  // What the last look saw at a name in that folder. The question asked
  // before a file is replaced looks; the create that follows needs to know
  // the same and takes it from here.
  bool looked_ = false;
  char lookedName_[kFileNameBytes] = {};
  int lookedError_ = 0;
  unsigned lookedMode_ = 0;
};

}  // namespace sfx::posix
