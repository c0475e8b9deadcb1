// sfxtool extract: the program's own run, followed member by member through
// its observer and given a platform of the tool's own, so that the tool
// chooses the members, asks its own question before a file is replaced,
// sends the bytes to standard output when asked, and tells every outcome in
// words of its own: progress on standard output, problems on standard error.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "control/expand_member.h"
#include "control/run_state.h"
#include "platform/forwarding_platform.h"
#include "tool/inspect/inspect_args.h"
#include "tool/inspect/records_ahead.h"
#include "tool/inspect/selection.h"
#include "tool/inspect/text.h"

namespace sfx::tool {

// An answer to "replace PATH?".
enum class Answer { Yes, No, All, None };

// Asks whether the file at `shown` (the path as the user knows it) is to be
// replaced.
using AskToReplace = std::function<Answer(const std::string& shown)>;

// Takes bytes for standard output; false when they could not be written.
using DataSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// The answer a line of input gives: "y" or "yes", "n" or "no", "A" or
// "all", "N" or "none" (the words in any case); nothing for any other line.
bool answerOf(const std::string& line, Answer& answer);

// Runs extract with `args` over the file it names, through `host`: finds
// the archive (a warning on `err` when bytes were passed over to find it),
// runs the program's own run over it with an Extraction, and returns the
// tool's exit code, as Extraction::finish tells it. Throws UsageError for a
// file that holds no archive, IoError for one that cannot be read.
int extractArchive(Platform& host, const InspectArgs& args, std::ostream& out, std::ostream& err, DataSink data,
                   AskToReplace ask);

// Watches the run, and is its policy for members' data: only the members
// chosen are read.
class Extraction final : public RunObserver, public MemberDataPolicy {
 public:
  // `args` are extract's: which members, where, and how. Progress goes to
  // `out`, problems to `err`; with toStdout the members' bytes go to
  // `data`. `ask` is asked before a file is replaced, unless -o or -n says.
  // `ahead` gives a member's long path while its notes are shown, before
  // the run has taken its records of ours.
  Extraction(Platform& host, const InspectArgs& args, std::ostream& out, std::ostream& err, DataSink data,
             AskToReplace ask, RecordsAhead& ahead);

  // The platform to give the run.
  Platform& platform() { return platform_; }

  // After the run: the tool's exit code for what became of the members and
  // the run (0, 1 a member damaged or a header passed over, 2 a MEMBER that
  // matched nothing, 7 a member not written or a read error), having told
  // every MEMBER and every -x that matched nothing.
  int finish(const RunState& run);

  bool readsData(const RunState& run) override;

  void memberStarting(const RunState& run) override;
  void memberStreamed(const RunState& run, const StreamReport& report) override;
  void memberDone(const RunState& run, MemberOutcome outcome) override;
  void membersEnded(const RunState& run) override;
  void memberRecordsAhead(const RunState& run, const char* storedPath) override;
  void noteStarting(const RunState& run) override;
  void noteText(const RunState& run, const std::uint8_t* text, std::uint32_t count) override;
  void storedPathRead(const RunState& run) override;
  void trailerRecordRead(const RunState& run) override;
  void trailerResynchronised(const RunState& run, bool found, std::uint32_t skipped) override;

 private:
  // What the run does with the current member's output, as the platform
  // sees it.
  struct Current {
    bool selected = false;
    StoredFolder folder = StoredFolder::Below;  // what its stored folder is, unless -j puts it flat
    bool pathRefused = false;   // that folder is not used: it is not written
    bool created = false;       // its file was created
    bool appeared = false;      // a file appeared at its name while it was expanded
    int createError = 0;        // the last failed create, or 0
    int ioError = 0;            // the first failed read or write, or 0
    std::string nameRefused;    // why the system would not store its name, or empty
    bool streamed = false;      // its data was streamed
    StreamEnd streamEnd = StreamEnd::Complete;  // how its data streamed
    std::string shown;          // its path, as the user knows it
  };

  class Output final : public ForwardingPlatform {
   public:
    Output(Platform& inner, Extraction& owner) : ForwardingPlatform(inner), owner_(owner) {}
    int read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    int createOutput(const MemberPath& path, Handle& handle) override;
    int write(Handle handle, const std::uint8_t* buffer, std::uint32_t count, std::uint32_t& written) override;
    void setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) override;
    void setModifiedTime(Handle handle, std::int64_t seconds) override;
    void setExecutable(Handle handle, std::uint16_t mode) override;
    int finishOutput(Handle handle, bool keep) override;
    int replaceOutput(Handle handle) override;
    void makeDirectory(const MemberPath& path) override;
    bool fileExists(const MemberPath& path) override;
    void writeConsole(std::uint8_t) override {}
    void flushConsole() override {}
    int readKey() override;

   private:
    Extraction& owner_;
  };

  // Tells the damage in front of the member whose header the run has read,
  // once, at its first note or else when it starts.
  void placeMember(const RunState& run);
  // Whether the member whose notes the run is showing is selected, with the
  // stored folder it ends up with; without patterns every member is.
  bool noteForSelected(const RunState& run);
  // Ends the note being shown, if any.
  void closeNote();
  std::string shownPath(const MemberPath& path) const;
  std::string memberLabel(const RunState& run) const;
  // What is told of a damaged member: the damage, and what became of it.
  std::string damageProblem(const RunState& run) const;
  void problem(const std::string& text, int exitCode);
  bool replaces(const std::string& shown);

  Output platform_;
  const InspectArgs& args_;
  std::ostream& out_;
  std::ostream& err_;
  DataSink data_;
  AskToReplace ask_;
  RecordsAhead& ahead_;

  Current current_;
  MemberSelection selection_;
  std::uint32_t expected_ = 0;       // where the next header is to be found
  bool expectedSet_ = false;
  Answer standing_ = Answer::Yes;    // All or None once given; Yes: ask
  std::uint64_t started_ = 0;         // members started
  bool placed_ = false;              // the member being read has been placed
  bool judged_ = false;              // ... and its selection for its notes found
  bool notesShown_ = false;          // ... and its notes are shown
  std::string pathAhead_;            // ... and the stored path its records leave it with
  // A note is shown as it is read, piece by piece: notes can be long.
  bool noteOpen_ = false;
  DisplayTextStream noteText_;
  bool joinTold_ = false;           // a piece of the file in pieces has been told as damaged
  int exitCode_ = 0;
};

}  // namespace sfx::tool
