// The options that only create takes: notes and stored folders.
#pragma once

#include <string>
#include <vector>

namespace sfx::tool {

// One note for the archive as a whole.
struct NoteSource {
  bool fromFile = false;  // --note-file FILE rather than --note TEXT
  std::string value;      // the text itself, or the file's path
};

// --member-note NAME=FILE.
struct MemberNoteSource {
  std::string member;  // NAME as given
  std::string file;
};

struct CreateOptions {
  std::vector<NoteSource> archiveNotes;       // in the order given
  std::vector<MemberNoteSource> memberNotes;  // in the order given
  bool paths = false;                         // --paths
  bool verbose = false;                       // -v, --verbose
};

// Takes create's own options out of `args` into `options` and returns the
// other arguments, in their order, for parseArgs:
//   --note TEXT, --note-file FILE  a note for the archive (repeatable; the two
//                                  kinds keep the order in which they come)
//   --member-note NAME=FILE        a note for member NAME (repeatable)
//   --paths                        walk folders and store each file's folders
//   -v, --verbose                  tell what is being made
// A value comes behind "=" or as the next argument. The value that follows
// one of the shared options --name, --stub and --method is passed on with it
// and never taken for an option of create; "--" and everything behind it is
// passed on untouched. Throws UsageError for an option without its value, a
// --member-note without "=" between NAME and FILE or with either empty, an
// empty --note-file, and --paths with a value.
std::vector<std::string> takeCreateOptions(const std::vector<std::string>& args, CreateOptions& options);

}  // namespace sfx::tool
