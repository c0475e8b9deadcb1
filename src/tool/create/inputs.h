// What create packs: the files named on the command line and the files found
// in the folders named there, in the order they are packed, with everything
// that is left out and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_files.h"

namespace sfx::tool {

// The largest member the self-extractor expands.
inline constexpr std::uint64_t kMaxMemberBytes = 30081023;

struct WalkOptions {
  bool paths = false;                 // walk subfolders at any depth
  // Keep the folders with no file below them in Found::emptyFolders, for
  // the archive's record, rather than telling them left out.
  bool keepEmptyFolders = false;
  std::uint64_t largestFile = kMaxMemberBytes;  // a larger file is a problem
  bool followSymlinks = false;        // take a link for what it points to
  std::vector<std::string> excludes;  // patterns of what to leave out
  std::vector<FileIdentity> skip;     // files never packed: the output files themselves
};

inline constexpr std::size_t kTopLevel = static_cast<std::size_t>(-1);

// A file to pack, or a folder below a folder given that holds some.
struct FoundEntry {
  std::string path;      // on disk, as the walk reached it ("in/sub/a.txt")
  std::string diskName;  // its own name on disk
  std::string relative;  // its disk names from the folder given down, '/' between them ("sub/a.txt")
  bool folder = false;
  std::size_t parent = kTopLevel;  // the index of the folder entry it lies in
  std::uint64_t size = 0;          // a file's size
};

// What the walk leaves out, each by its path on disk.
struct LeftOut {
  std::vector<std::string> links;         // symbolic links, without followSymlinks
  std::vector<std::string> deadLinks;     // links to nothing, with followSymlinks
  std::vector<std::string> loops;         // links to a folder the walk is in, with followSymlinks
  std::vector<std::string> special;       // devices, pipes, sockets
  std::vector<std::string> emptyFolders;  // folders with no file to pack below them
  std::vector<std::string> outputs;       // the output files themselves
  std::size_t subfolders = 0;             // folders not walked, without paths
  std::vector<std::string> unusedExcludes;  // -x patterns that matched nothing
};

// What stops create before anything is written: every one of them at once.
struct Problems {
  std::vector<std::string> missing;    // inputs that do not exist or are neither file nor folder
  std::vector<std::string> badNames;   // files and folders whose name is not an 8.3 name ("in/sub/")
  std::vector<std::string> tooLarge;   // "in/big.bin (30081024 bytes)"
  std::uint64_t largestFile = kMaxMemberBytes;  // what tooLarge is measured against
  std::vector<std::string> others;     // one sentence each
  bool empty() const { return missing.empty() && badNames.empty() && tooLarge.empty() && others.empty(); }
  // The whole as one message: a line per problem, a list indented below a
  // line that says what it is.
  std::string message() const;
};

struct Found {
  // Files and folders in walk order: the inputs in the order given; of each
  // folder its files sorted by name, then each subfolder in name order and
  // all below it. A folder comes before everything in it.
  std::vector<FoundEntry> entries;
  // With keepEmptyFolders: every folder below a folder given with no file
  // anywhere below it, by its path below the folder given, each after the
  // folder it lies in. A folder given with no file anywhere below it is
  // left out whole, as without.
  std::vector<std::string> emptyFolders;
  LeftOut leftOut;
};

// Walks `inputs`. A file named as an input is taken (a link to one
// followed) unless an exclude pattern matches its name; of a folder, its
// files are taken and, with `paths`, its subfolders walked. A pattern with
// no '/' is matched against the name of every file and folder, one with a
// '/' against the path below the folder given ("sub/*.o"); a pattern ending
// in '/' matches folders only. Inputs that do not exist and files larger
// than options.largestFile go into `problems`. Throws IoError when a folder
// cannot be listed.
Found findInputs(const std::vector<std::string>& inputs, const WalkOptions& options, Problems& problems);

}  // namespace sfx::tool
