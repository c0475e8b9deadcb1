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

#include "control/run_state.h"
#include "platform/forwarding_platform.h"
#include "tool/cli/inspect_args.h"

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

// True when `pattern` (UTF-8; a name, or with a '/' or '\' a stored folder
// and a name) matches the member named `name` whose stored folder is
// `storedPath` (code page 437, '\' separators): in any case, with * ? and
// [...] as in a shell.
bool memberMatches(const std::string& pattern, const std::string& storedPath, const std::string& name);

class Extraction final : public RunObserver {
 public:
  // `args` are extract's: which members, where, and how. Progress goes to
  // `out`, problems to `err`; with toStdout the members' bytes go to
  // `data`. `ask` is asked before a file is replaced, unless -o or -n says.
  Extraction(Platform& host, const InspectArgs& args, std::ostream& out, std::ostream& err, DataSink data,
             AskToReplace ask);

  // The platform to give the run.
  Platform& platform() { return platform_; }

  // After the run: the tool's exit code for what became of the members and
  // the run (0, 1 a member damaged or a header passed over, 2 a MEMBER that
  // matched nothing, 7 a member not written or a read error), having told
  // every MEMBER that matched nothing.
  int finish(const RunState& run);

  void memberStarting(const RunState& run) override;
  bool wantsMemberData(const RunState& run) override;
  void memberStreamed(const RunState& run, const StreamReport& report) override;
  void memberDone(const RunState& run, MemberOutcome outcome) override;
  void membersEnded(const RunState& run) override;
  void noteStarting(const RunState& run) override;
  void noteText(const RunState& run, const std::uint8_t* text, std::uint32_t count) override;

 private:
  // What the run does with the current member's output, as the platform
  // sees it.
  struct Current {
    bool selected = false;
    bool pathRefused = false;   // its stored folder would lead out of DIR
    bool created = false;       // its file was created
    int createError = 0;        // the last failed create, or 0
    int ioError = 0;            // the first failed read or write, or 0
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
    int finishOutput(Handle handle, bool keep) override;
    void makeDirectory(const MemberPath& path) override;
    bool fileExists(const MemberPath& path) override;
    void writeConsole(std::uint8_t) override {}
    void flushConsole() override {}
    int readKey() override;

   private:
    Extraction& owner_;
  };

  // Shows the notes read for the archive and, when it is selected, for the
  // member about to start.
  void showNotes(bool memberSelected);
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

  Current current_;
  std::vector<bool> matched_;        // per MEMBER pattern
  std::uint32_t expected_ = 0;       // where the next header is to be found
  bool expectedSet_ = false;
  Answer standing_ = Answer::Yes;    // All or None once given; Yes: ask
  struct Note {
    std::uint16_t memberIndex;       // 0 for the archive
    std::string text;                // as stored
  };
  std::vector<Note> notes_;          // read since the last member started
  int exitCode_ = 0;
};

}  // namespace sfx::tool
