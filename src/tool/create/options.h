// What create is asked to do, as its command line gives it.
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

enum class MethodChoice { Stored, Method10, Method11, Auto };

struct CreateOptions {
  std::string out;                            // OUT
  std::vector<std::string> inputs;            // INPUT..., in the order given
  std::string selfName;                       // --name, when given
  bool selfNameGiven = false;
  std::string stub;                           // --stub FILE
  std::string target;                         // --target linux|windows; empty for the system it runs on
  bool bare = false;                          // --bare
  MethodChoice method = MethodChoice::Auto;   // --method
  bool paths = false;                         // -r, --paths: with dos; always without
  bool shortNames = false;                    // --short-names: with dos; always without
  bool dos = false;                           // --dos: 8.3 names only, none of our records
  bool keepFolders = false;                   // --keep-folders
  std::string defaultDir;                     // --default-dir NAME, '/' between folders; empty for none
  std::string map;                            // --map FILE
  std::vector<std::string> excludes;          // -x, --exclude PATTERN, in the order given
  bool followSymlinks = false;                // --follow-symlinks
  std::vector<NoteSource> archiveNotes;       // --note, --note-file, in the order given
  std::vector<MemberNoteSource> memberNotes;  // --member-note, in the order given
  bool rawNotes = false;                      // --raw-notes
  bool force = false;                         // -f, --force
  bool verbose = false;                       // -v, --verbose
  bool quiet = false;                         // -q, --quiet
  unsigned jobs = 0;                          // -j, --jobs; 0 for one per processor
  bool best = false;                          // --best
};

// "--method" as given: 2, 10, 11 or auto. Throws UsageError otherwise.
MethodChoice parseMethod(const std::string& text);

// "--jobs" as given: a number of threads from 1 to 1024. Throws UsageError
// otherwise.
unsigned parseJobs(const std::string& text);

// --member-note's NAME=FILE. NAME ends at the first "=" (an 8.3 name holds
// none); FILE may hold more. Throws UsageError when either is empty.
MemberNoteSource parseMemberNote(const std::string& value);

}  // namespace sfx::tool
