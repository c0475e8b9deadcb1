#include "tool/create/inputs.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tool/text/glob.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

struct Pattern {
  std::string given;  // as given, for messages
  std::string text;
  std::string inInput;  // a path on disk into the input being walked, below it; else text
  bool withPath;      // holds a '/': matched against the path below the folder given
  bool foldersOnly;   // ended in '/'
};

// A path with '/' between its parts: a stored name gives '\' ("SUB\X.TXT"),
// and Windows takes either.
std::string slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::vector<Pattern> patternsOf(const std::vector<std::string>& excludes) {
  std::vector<Pattern> patterns;
  for (const std::string& given : excludes) {
    std::string text = slashed(given);
    const bool foldersOnly = text.size() > 1 && text.back() == '/';
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.rfind("./", 0) == 0) text.erase(0, 2);
    patterns.push_back({given, text, text, text.find('/') != std::string::npos, foldersOnly});
  }
  return patterns;
}

// `path` made relative to the folder `input` when it names something in
// it, as a path on disk does ("in/sub/x.txt" or "/home/me/in/sub/x.txt"
// for the folder given as "in"): written with the input in front, or, for a
// path that exists, one whose folders lead to the input's own. Otherwise
// as it is.
std::string belowInput(const std::string& path, const std::string& input) {
  std::string folder = slashed(input);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.rfind("./", 0) == 0) folder.erase(0, 2);
  if (folder.empty() || folder == ".") return path;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  if (path.find_first_of("*?[") != std::string::npos || !fileIdentity(path)) return path;
  const std::optional<FileIdentity> inputId = fileIdentity(input);
  if (!inputId) return path;
  // Up through the folders the path names, as far as a depth a path on
  // disk could have.
  std::string rest = baseName(path);
  std::string up = dirName(path);
  for (int depth = 0; depth < 256 && !up.empty(); ++depth) {
    if (fileIdentity(up) == inputId) return slashed(rest);
    const std::string parent = dirName(up);
    if (parent == up) break;
    rest = baseName(up) + "/" + rest;
    up = parent;
  }
  return path;
}

// A folder still to be listed.
struct Pending {
  std::string path;
  std::string relative;                 // below the folder given, "" for that folder itself
  std::size_t entry;                    // its entry, or kTopLevel for a folder given
  std::vector<FileIdentity> ancestors;  // with followSymlinks: the folders it lies in, and itself
};

class Walk {
 public:
  Walk(const WalkOptions& options, Problems& problems)
      : options_(options), patterns_(patternsOf(options.excludes)), used_(patterns_.size(), false),
        problems_(problems) {}

  Found run(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) takeInput(input);
    dropEmptyFolders();
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      if (!used_[i]) found_.leftOut.unusedExcludes.push_back(patterns_[i].given);
    }
    return std::move(found_);
  }

 private:
  // Matched as names are once stored: in any case. A pattern with a folder
  // may also be given as a path on disk that leads into the folder given.
  bool excluded(const std::string& name, const std::string& relative, bool folder) {
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
      const Pattern& p = patterns_[i];
      if (p.foldersOnly && !folder) continue;
      const bool matched = p.withPath ? globMatch(p.text, relative, GlobText::Utf8AnyCase) ||
                                            globMatch(p.inInput, relative, GlobText::Utf8AnyCase)
                                      : globMatch(p.text, name, GlobText::Utf8AnyCase);
      if (matched) return used_[i] = true;
    }
    return false;
  }

  void takeInput(const std::string& input) {
    for (Pattern& p : patterns_) p.inInput = p.withPath ? belowInput(p.text, input) : p.text;
    switch (pathKind(input)) {
      case PathKind::Missing:
        problems_.missing.push_back("cannot find " + shownName(input));
        return;
      case PathKind::Other:
        problems_.missing.push_back(shownName(input) + " is neither a file nor a folder");
        return;
      case PathKind::Regular:
        if (!excluded(baseName(input), input, false)) {
          takeFile(input, baseName(input), baseName(input), kTopLevel, fileSize(input));
        }
        return;
      case PathKind::Directory:
        walkFolder(input);
        return;
    }
  }

  void takeFile(const std::string& path, const std::string& name, const std::string& relative, std::size_t parent,
                std::uint64_t size) {
    if (!options_.skip.empty()) {
      const std::optional<FileIdentity> id = fileIdentity(path);
      if (id && std::find(options_.skip.begin(), options_.skip.end(), *id) != options_.skip.end()) {
        found_.leftOut.outputs.push_back(path);
        return;
      }
    }
    FoundEntry e;
    e.path = path;
    e.diskName = name;
    e.relative = relative;
    e.parent = parent;
    e.size = size;
    if (e.size > options_.largestFile) problems_.tooLarge.push_back(shownName(path) + " (" + std::to_string(e.size) + " bytes)");
    found_.entries.push_back(std::move(e));
  }

  // The folder given as `input` and, with paths, every folder below it. A
  // list of our own rather than recursion, so that a deep tree cannot
  // exhaust the stack.
  void walkFolder(const std::string& input) {
    std::vector<Pending> pending;
    pending.push_back({input, "", kTopLevel, {}});
    if (options_.followSymlinks) {
      if (const std::optional<FileIdentity> id = fileIdentity(input)) pending.back().ancestors.push_back(*id);
    }
    const std::size_t firstEntry = found_.entries.size();
    const std::size_t subfolders = found_.leftOut.subfolders;
    while (!pending.empty()) {
      Pending here = std::move(pending.back());
      pending.pop_back();
      listOne(here, pending);
    }
    // No file anywhere below it: the folder given is the one empty folder to
    // tell of, not each of the (empty) folders in it.
    const bool noFile = std::none_of(found_.entries.begin() + static_cast<std::ptrdiff_t>(firstEntry),
                                     found_.entries.end(), [](const FoundEntry& e) { return !e.folder; });
    // So also when empty folders are kept: a folder given is packed for its
    // files, and the empty folders come with them.
    if (noFile && found_.leftOut.subfolders == subfolders) {
      found_.entries.resize(firstEntry);
      found_.leftOut.emptyFolders.push_back(input);
    }
  }

  static std::string below(const std::string& relative, const std::string& name) {
    return relative.empty() ? name : relative + "/" + name;
  }

  // Lists one folder: its files become entries, its subfolders are put on
  // `pending` so that the first in name order is listed next.
  void listOne(const Pending& here, std::vector<Pending>& pending) {
    const FolderListing listing = listFolder(here.path);
    std::vector<ListedFile> files = listing.files;
    std::vector<std::pair<std::string, std::optional<FileIdentity>>> folders;
    for (const std::string& name : listing.folders) folders.emplace_back(name, std::nullopt);
    for (const std::string& name : listing.others) {
      if (!excluded(name, below(here.relative, name), false)) {
        found_.leftOut.special.push_back(joinPath(here.path, name));
      }
    }
    for (const std::string& name : listing.links) sortLink(here, name, files, folders);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const ListedFile& file : files) {
      const std::string relative = below(here.relative, file.name);
      if (!excluded(file.name, relative, false)) {
        takeFile(joinPath(here.path, file.name), file.name, relative, here.entry, file.size);
      }
    }
    std::vector<Pending> subfolders;
    for (auto& [name, id] : folders) {
      const std::string relative = below(here.relative, name);
      if (excluded(name, relative, true)) continue;
      if (!options_.paths) {
        ++found_.leftOut.subfolders;
        continue;
      }
      subfolders.push_back(enter(here, name, relative, id));
    }
    for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) pending.push_back(std::move(*sub));
  }

  // A link is reported, or with followSymlinks taken for what it points to.
  void sortLink(const Pending& here, const std::string& name, std::vector<ListedFile>& files,
                std::vector<std::pair<std::string, std::optional<FileIdentity>>>& folders) {
    const std::string path = joinPath(here.path, name);
    const std::string relative = below(here.relative, name);
    if (!options_.followSymlinks) {
      if (!excluded(name, relative, false)) found_.leftOut.links.push_back(path);
      return;
    }
    switch (pathKind(path)) {
      case PathKind::Missing:
        if (!excluded(name, relative, false)) found_.leftOut.deadLinks.push_back(path);
        return;
      case PathKind::Other:
        if (!excluded(name, relative, false)) found_.leftOut.special.push_back(path);
        return;
      case PathKind::Regular:
        files.push_back({name, fileSize(path)});
        return;
      case PathKind::Directory: {
        const std::optional<FileIdentity> id = fileIdentity(path);
        const bool loop = id && std::find(here.ancestors.begin(), here.ancestors.end(), *id) != here.ancestors.end();
        if (loop) {
          if (!excluded(name, relative, true)) found_.leftOut.loops.push_back(path);
          return;
        }
        folders.emplace_back(name, id);
        return;
      }
    }
  }

  Pending enter(const Pending& here, const std::string& name, const std::string& relative,
                std::optional<FileIdentity> id) {
    FoundEntry e;
    e.path = joinPath(here.path, name);
    e.diskName = name;
    e.relative = relative;
    e.folder = true;
    e.parent = here.entry;
    found_.entries.push_back(e);
    Pending next{e.path, relative, found_.entries.size() - 1, here.ancestors};
    if (options_.followSymlinks) {
      if (!id) id = fileIdentity(e.path);
      if (id) next.ancestors.push_back(*id);
    }
    return next;
  }

  // A folder with no file anywhere below it is no part of the archive: the
  // format stores folders only for the files in them. The outermost of such
  // folders is reported.
  void dropEmptyFolders() {
    std::vector<std::size_t> files(found_.entries.size(), 0);
    for (std::size_t i = 0; i < found_.entries.size(); ++i) {
      if (found_.entries[i].folder) continue;
      for (std::size_t up = found_.entries[i].parent; up != kTopLevel; up = found_.entries[up].parent) ++files[up];
    }
    std::vector<FoundEntry> kept;
    std::vector<std::size_t> newIndex(found_.entries.size(), kTopLevel);
    for (std::size_t i = 0; i < found_.entries.size(); ++i) {
      FoundEntry& e = found_.entries[i];
      if (e.folder && files[i] == 0) {
        if (options_.keepEmptyFolders) {
          found_.emptyFolders.push_back(e.relative);
        } else if (e.parent == kTopLevel || files[e.parent] != 0) {
          found_.leftOut.emptyFolders.push_back(e.path);
        }
        continue;
      }
      if (e.parent != kTopLevel) e.parent = newIndex[e.parent];
      newIndex[i] = kept.size();
      kept.push_back(std::move(e));
    }
    found_.entries = std::move(kept);
  }

  const WalkOptions& options_;
  std::vector<Pattern> patterns_;
  std::vector<bool> used_;  // per pattern: it left something out
  Problems& problems_;
  Found found_;
};

void appendList(std::string& out, const std::string& head, const std::vector<std::string>& items) {
  if (items.empty()) return;
  if (!out.empty()) out += "\n";
  out += head;
  for (const std::string& item : items) out += "\n  " + item;
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string Problems::message() const {
  std::string out;
  for (const std::string& line : missing) out += (out.empty() ? "" : "\n") + line;
  appendList(out,
             count(badNames.size(), "name is not an 8.3 name", "names are not 8.3 names") +
                 " (1 to 8 characters, optionally a dot and 1 to 3 more; letters, digits, "
                 "! # $ % & ' ( ) - @ ^ _ ` { } ~ and the letters of code page 437); give --short-names "
                 "to make short names for them, or rename them:",
             badNames);
  appendList(out,
             count(tooLarge.size(), "file is", "files are") + " larger than the " + std::to_string(largestFile) +
                 (largestFile == kMaxMemberBytes ? " bytes a member can hold:"
                                                 : " bytes a self-extracting file can hold:"),
             tooLarge);
  for (const std::string& line : others) out += (out.empty() ? "" : "\n") + line;
  return out + "\nnothing written";
}

Found findInputs(const std::vector<std::string>& inputs, const WalkOptions& options, Problems& problems) {
  return Walk(options, problems).run(inputs);
}

}  // namespace sfx::tool
