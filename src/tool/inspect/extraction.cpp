#include "tool/inspect/extraction.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "archive/member_reader.h"
#include "control/console.h"
#include "control/expand_member.h"
#include "control/run.h"
#include "platform/host_files.h"
#include "tool/errors.h"
#include "tool/inspect/check.h"
#include "tool/inspect/input_file.h"
#include "tool/inspect/locate.h"
#include "tool/inspect/trust_facts.h"
#include "tool/inspect/run_target.h"
#include "tool/inspect/text.h"
#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

// The handle of standard output, far above those of any real file.
constexpr Handle kDataHandle = 1 << 21;

std::string lowerCased(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A stored folder and name as a path below DIR, '/' between the parts.
std::string slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Why a create failed, for people.
std::string createReason(int code) {
  switch (code) {
    case dos::kFileNotFound:
    case dos::kPathNotFound:
      return "a folder on its way is missing and could not be made";
    case dos::kAccessDenied:
      return "access denied, or something that is not a plain file or folder stands in the way";
    case dos::kTooManyOpenFiles:
      return "too many open files";
    default:
      return errorText(code);
  }
}

// Why a complete file could not take its target's place, for people.
std::string placeReason(int code) {
  if (code == dos::kAccessDenied) return "another program holds it open, or access denied";
  return createReason(code);
}

}  // namespace

bool answerOf(const std::string& line, Answer& answer) {
  std::string word = line;
  while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
  while (!word.empty() && word.front() == ' ') word.erase(word.begin());
  if (word == "A") return answer = Answer::All, true;
  if (word == "N") return answer = Answer::None, true;
  const std::string lower = lowerCased(word);
  if (lower == "y" || lower == "yes") return answer = Answer::Yes, true;
  if (word == "n" || lower == "no") return answer = Answer::No, true;
  if (lower == "a" || lower == "all") return answer = Answer::All, true;
  if (lower == "none") return answer = Answer::None, true;
  return false;
}

int extractArchive(Platform& host, const InspectArgs& args, std::ostream& out, std::ostream& err, DataSink data,
                   AskToReplace ask) {
  InputFile input(host, args.file);
  const LocatedArchive where = input.locate();
  if (!locateWarning(where).empty()) err << "sfxtool: warning: " << locateWarning(where) << "\n" << std::flush;
  // Told where it cannot mix with a member's bytes on standard output.
  err << trustLines(trustFacts(input, args.file, where), args.file) << std::flush;

  RecordsAhead ahead(input, args.file, where);
  Extraction extraction(input, args, out, err, std::move(data), std::move(ask), ahead);
  auto state = std::make_unique<RunState>(extraction.platform());
  RunState& r = *state;
  pointRunAt(r, args.file, where);
  pointOutputAt(r, args.dir);
  // Every file in the way comes to the tool's platform, which asks.
  r.flagW = 0;
  r.flagP = !args.junkPaths && !args.toStdout ? 1 : 0;
  // The sender's defaults (keep the folders, the default folder) apply
  // unless -j or -c says otherwise; -d names the folder in place of the
  // default one.
  r.senderDefaults = r.flagP;
  r.flagN = 1;
  // A pattern with a folder needs a member's stored path before its notes,
  // which the path may stand behind.
  r.recordsAhead = args.members.empty() && args.excludes.empty() ? 0 : 1;
  r.watchWith(extraction);
  r.readDataAs(extraction);
  run(r);
  return extraction.finish(r);
}

Extraction::Extraction(Platform& host, const InspectArgs& args, std::ostream& out, std::ostream& err,
                       DataSink data, AskToReplace ask, RecordsAhead& ahead)
    : platform_(host, *this), args_(args), out_(out), err_(err), data_(std::move(data)), ask_(std::move(ask)),
      ahead_(ahead), selection_(args.members, args.excludes) {}

// --- What the run does, as the observer sees it. ---

void Extraction::placeMember(const RunState& run) {
  if (placed_) return;
  placed_ = true;
  if (!expectedSet_) {
    expected_ = run.payloadOffset;
    expectedSet_ = true;
  }
  const HeaderPlace place = placeStartingMember(run, expected_);
  if (place.skippedBytes != 0) {
    problem("warning: damaged header: " + std::to_string(place.skippedBytes) + " bytes skipped before " +
                displayText(memberName(run.header)),
            1);
  }
}

bool Extraction::noteForSelected(const RunState& run) {
  if (!judged_) {
    judged_ = true;
    // Without patterns the paths are not needed, and not read ahead.
    const std::string longPath = run.recordsAhead == 1 ? ahead_.longPath(run, run.memberIndex) : "";
    notesShown_ = selection_.selects({pathAhead_, memberName(run.header), longPath});
  }
  return notesShown_;
}

void Extraction::closeNote() {
  if (!noteOpen_) return;
  noteOpen_ = false;
  std::ostream& to = args_.toStdout ? err_ : out_;
  to << noteText_.end() << "\n" << std::flush;
}

void Extraction::memberStarting(const RunState& run) {
  closeNote();
  placeMember(run);
  placed_ = false;
  judged_ = false;
  pathAhead_.clear();
  ++started_;
  const bool selected = selection_.take({run.storedPath, memberName(run.header), run.memberRecords.path});
  // A piece behind the first of a file in pieces goes into the first one's
  // file, chosen with it.
  if (run.joined.lastPiece != 0) {
    current_.streamed = false;
    current_.streamEnd = StreamEnd::Complete;
    return;
  }
  current_ = Current{};
  current_.selected = selected;
  joinTold_ = false;
  if (!args_.junkPaths && !args_.toStdout && run.storedPath[0] != '\0') {
    char below[kStoredPathBytes];
    current_.folder = storedFolderBelow(run.storedPath, below);
  }
  current_.pathRefused = current_.folder != StoredFolder::Below;
}

bool Extraction::readsData(const RunState&) { return current_.selected; }

std::string Extraction::memberLabel(const RunState& run) const {
  return displayText(std::string(run.storedPath) + memberName(run.header));
}

std::string Extraction::damageProblem(const RunState& run) const {
  if (run.joined.lastPiece != 0) {
    // A piece of a file in pieces, which is not written.
    const std::string damage = current_.streamed ? damageText(current_.streamEnd) : "its record does not match the first piece's";
    return (args_.toStdout ? memberLabel(run) : current_.shown) + ": " + pieceText(run, run.memberNumber()) + ", " +
           memberLabel(run) + ", " + damage + (args_.toStdout ? ": the bytes written are damaged" : "; not written");
  }
  const std::string damage = damageText(current_.streamEnd);
  if (args_.toStdout) return memberLabel(run) + ": " + damage + ": the bytes written are damaged";
  return current_.shown + ": " + damage +
         (current_.streamEnd == StreamEnd::CrcMismatch ? ", file damaged; not written" : "; not written");
}

void Extraction::memberStreamed(const RunState&, const StreamReport& report) {
  current_.streamed = true;
  current_.streamEnd = report.end;
}

void Extraction::memberDone(const RunState& run, MemberOutcome outcome) {
  const bool quiet = args_.quiet || args_.toStdout;
  const std::string& shown = current_.shown;
  switch (outcome) {
    case MemberOutcome::Expanded:
      if (quiet) return;
      if (current_.appeared) {
        out_ << "Replaced " << shown << ", which appeared while it was expanded\n" << std::flush;
      } else {
        out_ << " Finished.\n" << std::flush;
      }
      return;
    case MemberOutcome::Joined:
    case MemberOutcome::Unread:
      return;
    case MemberOutcome::Declined:
      if (quiet) return;
      if (current_.appeared) {
        out_ << "Kept " << shown << ", which appeared while it was expanded\n" << std::flush;
      } else {
        out_ << "Kept " << shown << ", which exists\n" << std::flush;
      }
      return;
    case MemberOutcome::Unsupported:
      problem("member " + memberLabel(run) + " not written: its method " + std::to_string(run.header.method) +
                  " is not one this program knows",
              kExitIo);
      return;
    case MemberOutcome::NotCreated:
      if (current_.folder == StoredFolder::LeadsOut) {
        problem("member " + memberLabel(run) + " not written: its stored folder would lead out of " +
                    (args_.dir.empty() ? std::string("the current folder") : args_.dir),
                kExitIo);
      } else if (current_.folder == StoredFolder::Unnamable) {
        problem("member " + memberLabel(run) + " not written: its stored folder holds a control character",
                kExitIo);
      } else if (current_.created) {
        // Complete, but the file could not take the target's place.
        if (!quiet) out_ << " failed.\n" << std::flush;
        problem("cannot replace " + shown + ": " + placeReason(current_.ioError), kExitIo);
      } else if (current_.createError != 0) {
        problem("cannot create " + shown + ": " +
                    (current_.nameRefused.empty() ? createReason(current_.createError) : current_.nameRefused),
                kExitIo);
      } else if (holdsControlByte(run.header.name, kNameBytes)) {
        problem("member " + memberLabel(run) + " not written: its name holds a control character", kExitIo);
      } else {
        problem("member " + memberLabel(run) + " not written: its name would lead out of its folder", kExitIo);
      }
      return;
    case MemberOutcome::Damaged:
      if (!quiet) out_ << " failed.\n" << std::flush;
      problem(damageProblem(run), 1);
      joinTold_ = true;
      return;
    case MemberOutcome::Failed:
      if (!quiet && current_.created) out_ << " failed.\n" << std::flush;
      problem((current_.created ? shown : memberLabel(run)) + ": " +
                  errorText(current_.ioError != 0 ? current_.ioError : dos::kGeneralFailure),
              kExitIo);
      return;
  }
}

void Extraction::membersEnded(const RunState& run) {
  closeNote();
  // A file in pieces whose last pieces the archive lacks.
  const JoinedFile& joined = run.joined;
  if (joined.lastPiece != 0 && joined.failed == 1 && current_.created && !joinTold_ &&
      run.memberIndex <= joined.lastPiece) {
    if (!args_.quiet && !args_.toStdout) out_ << " failed.\n" << std::flush;
    problem((args_.toStdout ? std::string("the joined file") : current_.shown) + ": " +
                pieceText(run, run.memberIndex) + " missing" +
                (args_.toStdout ? ": the bytes written are incomplete" : "; not written"),
            1);
  }
  if (!expectedSet_) expected_ = run.payloadOffset;
  const HeadersEnd end = headersEnd(run, expected_);
  if (!end.endMarker) {
    problem("warning: the archive ends without its end marker", 1);
  } else if (end.place.skippedBytes != 0) {
    problem("warning: damaged header: " + std::to_string(end.place.skippedBytes) +
                " bytes skipped before the end marker",
            1);
  }
}

void Extraction::memberRecordsAhead(const RunState&, const char* storedPath) {
  pathAhead_ = storedPath != nullptr ? storedPath : "";
}

void Extraction::noteStarting(const RunState& run) {
  closeNote();
  // The archive's notes are read before any member's header. Later a
  // memberIndex of 0 is a member's number gone round.
  const bool forArchive = run.memberIndex == 0 && started_ == 0;
  if (!forArchive) placeMember(run);
  if (args_.quiet || !(forArchive || noteForSelected(run))) return;
  noteOpen_ = true;
  noteText_ = DisplayTextStream();
}

void Extraction::noteText(const RunState&, const std::uint8_t* text, std::uint32_t count) {
  if (!noteOpen_) return;
  std::ostream& to = args_.toStdout ? err_ : out_;
  to << noteText_.piece(std::string_view(reinterpret_cast<const char*>(text), count));
}

void Extraction::storedPathRead(const RunState&) { closeNote(); }
void Extraction::trailerRecordRead(const RunState&) { closeNote(); }
void Extraction::trailerResynchronised(const RunState&, bool, std::uint32_t) { closeNote(); }

int Extraction::finish(const RunState& run) {
  // A note that a run ended early was showing.
  closeNote();
  for (const std::string& pattern : selection_.unmatched()) problem("no member matches " + pattern, kExitUsage);
  for (const std::string& pattern : selection_.unmatchedExcludes()) {
    problem("warning: no member matches -x " + pattern, 0);
  }
  if ((run.exitCode.value >= ExitCode::kNoMemory || ahead_.failed()) && exitCode_ < kExitIo) {
    problem("cannot read " + std::string(run.ownPath), kExitIo);
  }
  out_.flush();
  return exitCode_;
}

void Extraction::problem(const std::string& text, int exitCode) {
  out_.flush();
  err_ << "sfxtool: " << text << "\n" << std::flush;
  exitCode_ = std::max(exitCode_, exitCode);
}

std::string Extraction::shownPath(const MemberPath& path) const {
  // The names below DIR are the archive's, shown as they go on the disk;
  // those from the records of ours are UTF-8 already.
  const std::string below = slashed(path.below.text());
  const std::string shown = path.below.encoding() == NameEncoding::Utf8 ? below : displayText(below);
  const std::string destination = path.destination.text();
  if (destination.empty()) return shown;
  return destination.back() == '/' ? destination + shown : destination + "/" + shown;
}

bool Extraction::replaces(const std::string& shown) {
  switch (args_.overwrite) {
    case Overwrite::Always:
      return true;
    case Overwrite::Never:
      return false;
    case Overwrite::Ask:
      break;
  }
  if (standing_ == Answer::All) return true;
  if (standing_ == Answer::None) return false;
  out_.flush();
  const Answer answer = ask_(shown);
  if (answer == Answer::All || answer == Answer::None) standing_ = answer;
  return answer == Answer::Yes || answer == Answer::All;
}

// --- The run's platform. ---

int Extraction::Output::read(Handle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  const int code = inner_.read(handle, buffer, count, got);
  if (code != dos::kOk && owner_.current_.ioError == 0) owner_.current_.ioError = code;
  return code;
}

int Extraction::Output::createOutput(const MemberPath& path, Handle& handle) {
  Current& c = owner_.current_;
  c.shown = owner_.shownPath(path);
  if (owner_.args_.toStdout) {
    handle = kDataHandle;
    c.created = true;
    return dos::kOk;
  }
  // A stored folder that would lead out of DIR: the member is not written,
  // rather than written somewhere other than asked.
  if (c.pathRefused) return dos::kAccessDenied;
  const int code = inner_.createOutput(path, handle);
  c.createError = code;
  if (code == dos::kAccessDenied) c.nameRefused = refusedNameReason(path.below.text());
  if (code != dos::kOk) return code;
  c.created = true;
  if (!owner_.args_.quiet) owner_.out_ << "Expanding " << c.shown << std::flush;
  return code;
}

int Extraction::Output::write(Handle handle, const std::uint8_t* buffer, std::uint32_t count,
                              std::uint32_t& written) {
  int code = dos::kOk;
  if (handle == kDataHandle) {
    written = owner_.data_(buffer, count) ? count : 0;
    if (written != count) code = dos::kWriteFault;
  } else {
    code = inner_.write(handle, buffer, count, written);
  }
  if (code != dos::kOk && owner_.current_.ioError == 0) owner_.current_.ioError = code;
  // A full disk shows as a short count.
  if (code == dos::kOk && written < count && owner_.current_.ioError == 0) {
    owner_.current_.ioError = dos::kWriteFault;
  }
  return code;
}

void Extraction::Output::setDateTime(Handle handle, std::uint16_t date, std::uint16_t time) {
  if (handle != kDataHandle) inner_.setDateTime(handle, date, time);
}

void Extraction::Output::setModifiedTime(Handle handle, std::int64_t seconds) {
  if (handle != kDataHandle) inner_.setModifiedTime(handle, seconds);
}

void Extraction::Output::setExecutable(Handle handle, std::uint16_t mode) {
  if (handle != kDataHandle) inner_.setExecutable(handle, mode);
}

int Extraction::Output::finishOutput(Handle handle, bool keep) {
  if (handle == kDataHandle) return dos::kOk;
  const int code = inner_.finishOutput(handle, keep);
  // A file that appeared at the name meanwhile is asked about, not failed.
  if (code != dos::kOk && code != dos::kFileExists && owner_.current_.ioError == 0) {
    owner_.current_.ioError = code;
  }
  return code;
}

int Extraction::Output::replaceOutput(Handle handle) {
  const int code = inner_.replaceOutput(handle);
  if (code != dos::kOk && owner_.current_.ioError == 0) owner_.current_.ioError = code;
  return code;
}

void Extraction::Output::makeDirectory(const MemberPath& path) {
  if (!owner_.args_.toStdout && !owner_.current_.pathRefused) inner_.makeDirectory(path);
}

bool Extraction::Output::fileExists(const MemberPath& path) {
  // The tool's own question comes here; "no" leaves the file in the way,
  // and the run's own question, which nobody sees, is answered no.
  Current& c = owner_.current_;
  if (owner_.args_.toStdout || c.pathRefused || !inner_.fileExists(path)) return false;
  c.shown = owner_.shownPath(path);
  // Asked once the file is written: one appeared at its name meanwhile. The
  // line "Expanding" began ends first.
  if (c.created) {
    c.appeared = true;
    if (!owner_.args_.quiet) owner_.out_ << "\n" << std::flush;
  }
  return !owner_.replaces(c.shown);
}

int Extraction::Output::readKey() { return 'n'; }

}  // namespace sfx::tool
