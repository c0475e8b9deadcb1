// Member output files on Windows.
//
// The names below the destination are the archive's, in code page 437; each
// goes to the system in UTF-16. A member's file goes into a folder below the
// destination whose every folder is a real one, never a link or a junction.
// It is written under a temporary name beside its target, marked from the
// start to go when its handle closes, and moved into place only once it is
// complete, so that the end of the process, however it comes, leaves
// nothing behind.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/windows_paths.h"

namespace sfx::windows {

// Writes `count` bytes to `file`. Returns 0 with `written` set, below
// `count` when the disk is full, or an error code (101 where no other fits).
int writeAll(HANDLE file, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written);

class OutputFiles {
 public:
  // Files that may be open at once, numbered from 0.
  static constexpr int kSlots = 8;

  OutputFiles();
  // Removes every file still being written.
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // True when a file (a link to a file among them) stands at `path`, not a
  // folder or a link to one.
  bool exists(const MemberPath& path);

  // Creates file number `slot` for `path`. Returns 0, or an error code: 3
  // when a folder on the way is missing or the path cannot be formed; 5
  // when one is a link or not a folder, when the target is a folder, a
  // read-only file or one another program holds, or when the part below the
  // destination names what Windows would not store as named.
  int create(const MemberPath& path, int slot);

  // The handle to write file `slot` through.
  HANDLE handle(int slot) const { return files_[slot].file; }

  // Puts file `slot` in place of its target (with `keep`) or removes it, and
  // closes it. Returns 0 or an error code; the file is removed then too.
  int finish(int slot, bool keep);

  // A small file whole, in one go: made at `path` only while nothing stands
  // there, marked to go when its handle closes until it is complete,
  // written, stamped with `when` where given, and closed, the lock held
  // throughout, so that Ctrl-C finds it whole or gone and the end of the
  // process, however it comes, leaves no part of it. Returns 0; 80 when
  // something stands at the name, nothing touched; or an error code, the
  // file removed, with `failed` the step (as Platform::placeWholeOutput).
  int placeWhole(const MemberPath& path, const std::uint8_t* bytes, std::uint32_t count, const FILETIME* when,
                 WholeOutputStep& failed);

  // Makes a folder: with `below` empty the destination and every missing
  // folder on the way to it (whatever stands there: the destination is the
  // user's own word), otherwise the last folder of `below`, inside the
  // others.
  void makeFolder(const MemberPath& path);

  // Called from the console's control handler, on a thread of its own:
  // every file being written goes when its handle closes, which the end of
  // the process does at once; none is made or placed meanwhile.
  void removeTemporaries();

 private:
  struct File {
    bool open = false;
    HANDLE file = INVALID_HANDLE_VALUE;
    wchar_t target[kWindowsPathUnits];
    wchar_t temporary[kWindowsPathUnits];
  };

  int memberWide(const MemberPath& path, std::size_t& length, std::size_t& belowAt);
  DWORD attributesOf(std::size_t length);
  int checkFolders(std::size_t belowAt, std::size_t end);
  bool memberForSystem(std::size_t length, wchar_t* out);

  File files_[kSlots];
  // Held while an output file comes or goes, so that the console's control
  // handler, which runs on a thread of its own, sees every one.
  CRITICAL_SECTION lock_;
  unsigned temporaryCounter_ = 0;
  // Room for paths on their way to the system.
  wchar_t member_[kWindowsPathUnits];
  wchar_t probe_[kWindowsPathUnits];
  wchar_t scratch_[kWindowsPathUnits];
};

}  // namespace sfx::windows
