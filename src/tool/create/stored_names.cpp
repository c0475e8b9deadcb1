#include "tool/create/stored_names.h"

#include <map>
#include <optional>
#include <set>

#include "tool/create/dos_names.h"
#include "tool/text/cp437_text.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

// The names taken in one stored folder.
struct Folder {
  std::map<std::string, std::size_t> taken;     // name -> the entry that took it
  std::map<std::string, std::string> madeFor;   // a folder's name on disk -> the short name made for it
};

class Namer {
 public:
  Namer(const std::vector<FoundEntry>& entries, const NamingOptions& options, Problems& problems)
      : entries_(entries), shortNames_(options.shortNames), everyChange_(options.everyChange),
        foldDeepFolders_(options.foldDeepFolders),
        pieceBytes_(options.pieceBytes), problems_(problems), name_(entries.size()), stored_(entries.size()),
        renamed_(entries.size(), false), pieces_(entries.size(), 1) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].folder) pieces_[i] = piecesFor(entries_[i].size, pieceBytes_);
    }
  }

  Naming run() {
    // Folders come before what is in them, so depth by depth every parent
    // is named before its children.
    std::vector<std::size_t> depth(entries_.size(), 0);
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::size_t parent = entries_[i].parent;
      depth[i] = parent == kTopLevel ? 0 : depth[parent] + 1;
      if (depth[i] > deepest) deepest = depth[i];
    }
    for (std::size_t d = 0; d <= deepest && !entries_.empty(); ++d) {
      std::vector<std::size_t> level;
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (depth[i] == d) level.push_back(i);
      }
      nameLevel(level);
    }
    return result();
  }

 private:
  std::string parentPath(std::size_t i) const {
    const std::size_t parent = entries_[i].parent;
    return parent == kTopLevel ? "" : stored_[parent];
  }

  std::string shownPath(std::size_t i) const { return shownName(entries_[i].path) + (entries_[i].folder ? "/" : ""); }

  void nameLevel(const std::vector<std::size_t>& level) {
    std::vector<std::size_t> toMake;
    for (std::size_t i : level) {
      const std::size_t parent = entries_[i].parent;
      if (parent != kTopLevel && name_[parent].empty()) {
        // In a folder that could not be named: nothing to store it under,
        // but its own name is told of all the same.
        if (!shortNames_ && !storedNameFor(entries_[i].diskName)) problems_.badNames.push_back(shownPath(i));
        continue;
      }
      if (!takeOwnName(i)) toMake.push_back(i);
    }
    for (std::size_t i : toMake) makeShortName(i);
  }

  // Takes the entry's own name when it is an 8.3 name and free. False when a
  // short name must be made for it.
  bool takeOwnName(std::size_t i) {
    const FoundEntry& e = entries_[i];
    if (pieces_[i] > 1) return false;  // its pieces are named, not the file
    Folder& folder = folders_[parentPath(i)];
    const std::optional<std::string> own = storedNameFor(e.diskName);
    if (!own) {
      if (!shortNames_) problems_.badNames.push_back(shownPath(i));
      return false;
    }
    const auto it = folder.taken.find(*own);
    if (it == folder.taken.end()) {
      folder.taken.emplace(*own, i);
      setName(i, *own, false);
      return true;
    }
    const FoundEntry& holder = entries_[it->second];
    if (e.folder && holder.folder) {
      // The same folder in two folders given: one stored folder.
      setName(i, *own, false);
      return true;
    }
    if (!shortNames_) problems_.others.push_back(clash(i, it->second, *own));
    return false;
  }

  std::string clash(std::size_t i, std::size_t holder, const std::string& name) const {
    const std::string stored = utf8FromCp437(parentPath(i) + name);
    if (!entries_[i].folder && !entries_[holder].folder) {
      return "both " + entries_[holder].path + " and " + entries_[i].path + " would be stored as member " + stored;
    }
    return "cannot store both " + shownPath(holder) + " and " + shownPath(i) + " as " + stored +
           ": a folder and a file of one name in one folder";
  }

  void makeShortName(std::size_t i) {
    if (!shortNames_) return;
    if (pieces_[i] > 1) return makePieceNames(i);
    const FoundEntry& e = entries_[i];
    Folder& folder = folders_[parentPath(i)];
    if (e.folder) {
      const auto made = folder.madeFor.find(e.diskName);
      if (made != folder.madeFor.end()) return setName(i, made->second, true);
    }
    const ShortNameBasis basis = shortNameBasis(e.diskName);
    for (unsigned n = 1; n < 10000000; ++n) {
      const std::string name = numberedName(basis, n);
      if (folder.taken.count(name) != 0) continue;
      folder.taken.emplace(name, i);
      if (e.folder) folder.madeFor.emplace(e.diskName, name);
      return setName(i, name, true);
    }
    problems_.others.push_back("no short name is left for " + shownPath(i));
  }

  // The first base whose every piece name is free: the file's own base when
  // its name is an 8.3 name, then the numbered ones of its short name.
  void makePieceNames(std::size_t i) {
    Folder& folder = folders_[parentPath(i)];
    const auto allFree = [&](const std::string& base) {
      for (std::size_t k = 1; k <= pieces_[i]; ++k) {
        if (folder.taken.count(pieceName(base, k)) != 0) return false;
      }
      return true;
    };
    std::string base;
    if (const std::optional<std::string> own = storedNameFor(entries_[i].diskName)) {
      const std::string ownBase = own->substr(0, own->find('.'));
      if (allFree(ownBase)) base = ownBase;
    }
    const ShortNameBasis basis{shortNameBasis(entries_[i].diskName).base, ""};
    for (unsigned n = 1; base.empty() && n < 10000000; ++n) {
      const std::string numbered = numberedName(basis, n);
      if (allFree(numbered)) base = numbered;
    }
    if (base.empty()) {
      problems_.others.push_back("no short name is left for " + shownPath(i));
      return;
    }
    for (std::size_t k = 1; k <= pieces_[i]; ++k) folder.taken.emplace(pieceName(base, k), i);
    pieceBase_.emplace(i, base);
    setName(i, pieceName(base, 1), true);
  }

  void setName(std::size_t i, const std::string& name, bool made) {
    name_[i] = name;
    stored_[i] = parentPath(i) + name + (entries_[i].folder ? "\\" : "");
    // Too deep for a stored folder: what the folder holds is stored in its
    // parent's, and named among what that holds.
    if (entries_[i].folder && foldDeepFolders_ && stored_[i].size() > kMaxStoredPath) stored_[i] = parentPath(i);
    renamed_[i] = made;
  }

  Naming result() {
    Naming naming;
    std::set<std::size_t> tooLong;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (name_[i].empty()) continue;  // refused, and in the problems
      const auto base = pieceBase_.find(i);
      if (base != pieceBase_.end()) {
        for (std::size_t k = 1; k <= pieces_[i]; ++k) {
          naming.renamed.push_back({shownPath(i), parentPath(i) + pieceName(base->second, k), true});
        }
      } else if (renamed_[i]) {
        naming.renamed.push_back({shownPath(i), stored_[i], true});
      } else if (everyChange_ && utf8FromCp437(name_[i]) != entries_[i].diskName) {
        naming.renamed.push_back({shownPath(i), stored_[i], false});
      }
      if (entries_[i].folder) continue;
      const std::string path = parentPath(i);
      if (path.size() > kMaxStoredPath) {
        if (tooLong.insert(entries_[i].parent).second) {
          problems_.others.push_back("the folder " + shownPath(entries_[i].parent) + " would be stored as " +
                                     utf8FromCp437(path) + ", " + std::to_string(path.size()) + " characters, more than the " +
                                     std::to_string(kMaxStoredPath) + " a stored folder can hold");
        }
        continue;
      }
      naming.files.push_back({i, path, name_[i], pieces_[i], base == pieceBase_.end() ? "" : base->second});
    }
    return naming;
  }

  const std::vector<FoundEntry>& entries_;
  const bool shortNames_;
  const bool everyChange_;
  const bool foldDeepFolders_;
  const std::uint64_t pieceBytes_;
  Problems& problems_;
  std::map<std::string, Folder> folders_;  // by stored folder path
  std::vector<std::string> name_;          // each entry's stored name, "" until named
  std::vector<std::string> stored_;        // each entry's stored path and name
  std::vector<bool> renamed_;
  std::vector<std::size_t> pieces_;               // each file's member count
  std::map<std::size_t, std::string> pieceBase_;  // the files in pieces: the base of their names
};

}  // namespace

std::string pieceName(const std::string& base, std::size_t k) {
  std::string number = std::to_string(k);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return base + "." + number;
}

std::size_t piecesFor(std::uint64_t size, std::uint64_t pieceBytes) {
  if (pieceBytes == 0 || size <= pieceBytes) return 1;
  return static_cast<std::size_t>((size + pieceBytes - 1) / pieceBytes);
}

Naming nameEntries(const std::vector<FoundEntry>& entries, const NamingOptions& options, Problems& problems) {
  return Namer(entries, options, problems).run();
}

Naming nameEntries(const std::vector<FoundEntry>& entries, bool shortNames, Problems& problems) {
  NamingOptions options;
  options.shortNames = shortNames;
  return Namer(entries, options, problems).run();
}

}  // namespace sfx::tool
