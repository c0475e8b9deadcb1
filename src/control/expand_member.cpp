#include "control/expand_member.h"

#include <cstring>

#include "control/console.h"
#include "control/record_facts.h"
#include "control/stream_member.h"
#include "decoders/method_decoder.h"

namespace sfx {

namespace {

// Appends `text` to the output path at `length`, cutting at its capacity.
void appendPath(RunState& run, std::size_t& length, const char* text, std::size_t limit) {
  for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i) {
    if (length + 1 >= sizeof run.outputPath) break;
    run.outputPath[length++] = text[i];
  }
  run.outputPath[length] = '\0';
}

// The length of the member's short name as its file takes it. A file in
// pieces takes its first piece's name without the piece's number
// ("BIGDAT~1" of "BIGDAT~1.001").
std::size_t shortNameLength(const RunState& run) {
  const char* name = run.header.name;
  std::size_t length = 0;
  while (length < kNameBytes && name[length] != '\0') ++length;
  if (run.memberRecords.pieces < 2 || length < 5 || name[0] == '.' || name[length - 4] != '.') return length;
  for (std::size_t i = length - 3; i < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return length;
  }
  return length - 4;
}

// Builds the output path from the plain format: the destination, the
// stored folder under /P, the member's name. False when the part below the
// destination names a folder no name on the disk can hold. A stored folder
// that could lead elsewhere is said (unless `quiet`) and not used.
bool buildShortPath(RunState& run, bool quiet) {
  std::size_t length = 0;
  bool nameable = true;
  run.outputPath[0] = '\0';
  appendPath(run, length, run.destination, sizeof run.destination);
  run.outputBelow = length;
  if (run.flagP == 1 && run.storedPath[0] != '\0') {
    char below[kStoredPathBytes];
    const StoredFolder folder = storedFolderBelow(run.storedPath, below);
    if (folder == StoredFolder::LeadsOut) {
      if (!quiet) {
        printText(run, "Stored path ignored: ");
        printName(run, run.storedPath);
        printText(run, "\r\n");
      }
    } else {
      appendPath(run, length, below, sizeof below);
      nameable = folder == StoredFolder::Below;
    }
  }
  appendPath(run, length, run.header.name, shortNameLength(run));
  return nameable;
}

// Builds the member's path below the destination from the records of ours,
// in recordBelow: the default folder, then the path on the sender's disk
// (whole under /P, otherwise its last component) or, without `longName`,
// the short path's part below the destination. The output path shows it
// where the console can show every character of it, otherwise it keeps the
// short path. False when the path on the sender's disk breaks a rule of a
// stored folder.
bool buildRecordPath(RunState& run, bool longName) {
  char* out = run.recordBelow;
  constexpr std::size_t kRoom = sizeof run.recordBelow;
  std::size_t length = std::strlen(run.archiveRecords.defaultFolder);
  std::memcpy(out, run.archiveRecords.defaultFolder, length + 1);
  if (longName) {
    char below[kRecordPathRoom];
    if (!recordPathBelow(run.memberRecords.path, below, sizeof below)) return false;
    const char* last = std::strrchr(below, '\\');
    const char* part = run.flagP == 1 || last == nullptr ? below : last + 1;
    const std::size_t partLength = std::strlen(part);
    if (length + partLength >= kRoom) return false;
    std::memcpy(out + length, part, partLength + 1);
  } else if (!appendUtf8OfCp437(run.outputPath + run.outputBelow, out, length, kRoom)) {
    return false;
  }
  run.belowFromRecords = 1;
  char shown[kRecordBelowBytes];
  if (cp437FormOf(out, shown, sizeof shown)) {
    std::size_t at = run.outputBelow;
    appendPath(run, at, shown, sizeof shown);
  }
  return true;
}

// A long name is not used: the member goes under its short name.
void sayLongNameIgnored(RunState& run) {
  char shown[kRecordPathRoom];
  cp437FormOf(run.memberRecords.path, shown, sizeof shown);
  printText(run, "Long name ignored: ");
  printName(run, shown);
  printText(run, "\r\n");
}

// Builds the output path: from the records of ours where they say
// something of it (a long name, or a default folder), otherwise from the
// plain format alone. A long name that breaks a rule of a stored folder is
// said, and `longName` turns false. False when the short path's folder can
// be no name on the disk.
bool buildOutputPath(RunState& run, bool& longName) {
  run.belowFromRecords = 0;
  const bool nameable = buildShortPath(run, longName);
  if (!longName && run.archiveRecords.defaultFolder[0] == '\0') return nameable;
  if (buildRecordPath(run, longName)) return nameable;
  sayLongNameIgnored(run);
  longName = false;
  // The short path once more, now said as it is used.
  const bool shortNameable = buildShortPath(run, false);
  if (run.archiveRecords.defaultFolder[0] != '\0' && !buildRecordPath(run, false)) return false;
  return shortNameable;
}

// True for a create that failed for the name: a folder on the way that is
// no folder, a name the system refuses or cannot hold.
bool refusedForName(int error) {
  return error == dos::kFileNotFound || error == dos::kPathNotFound || error == dos::kAccessDenied;
}

// A piece behind the first agrees with it: its own record of ours names the
// same path, joins nothing itself, and is checked as the first is.
bool pieceAgrees(const RunState& run) {
  const MemberRecordFacts& piece = run.memberRecords;
  const MemberRecordFacts& first = run.joined.first;
  return piece.found == 1 && piece.pieces == 0 && piece.hasDigest == first.hasDigest &&
         std::strcmp(piece.path, first.path) == 0;
}

// The member starts a file in pieces. Until its file is created, the file
// counts as failed: a member that is not written takes the pieces behind
// it with it.
void startJoined(RunState& run) {
  JoinedFile& joined = run.joined;
  joined.pieces = run.memberRecords.pieces;
  joined.lastPiece = static_cast<std::uint16_t>(run.memberNumber() + joined.pieces - 1);
  joined.failed = 1;
  joined.drawnCells = 0;
  joined.size = run.memberRecords.joinedSize;
  joined.written = 0;
  joined.first = run.memberRecords;
}

// How placing a member held whole went.
enum class Placed : std::uint8_t {
  InPlace,   // its file is in place, complete
  Taken,     // something stands at its name: it goes the way of any file
  Refused,   // its name was refused: reported, or for the long name, said
  Retry,     // its long name was refused: the short name is to be tried
  Failed,    // its file could not be written: reported below its bar
};

// Places the member held whole at `path` in one call: the file is made only
// now that it is known to be complete, and only where nothing stands at its
// name, so there is no question to ask before it. The console shows what
// streaming the member into a file would have shown.
Placed placeHeld(RunState& run, const MemberPath& path, const HeldMember& held, bool longName, const char* shown) {
  WholeOutputStamp stamp;
  stamp.date = run.header.date;
  stamp.time = run.header.time;
  stamp.hasModified = run.memberRecords.hasModified == 1;
  stamp.modified = run.memberRecords.modified;
  if (run.memberRecords.hasMode == 1) stamp.mode = run.memberRecords.mode;
  WholeOutputStep failed = WholeOutputStep::Create;
  int error = run.sys.placeWholeOutput(path, held.bytes, held.count, stamp, failed);
  if (error == dos::kPathNotFound && failed == WholeOutputStep::Create) {
    makeFoldersOf(run, path);
    error = run.sys.placeWholeOutput(path, held.bytes, held.count, stamp, failed);
  }
  if (error == dos::kFileExists) return Placed::Taken;
  if (error != dos::kOk && failed == WholeOutputStep::Create) {
    if (longName && refusedForName(error) && !run.sys.fileExists(path)) {
      sayLongNameIgnored(run);
      return Placed::Retry;
    }
    reportOpenFailure(run, error, shown);
    return Placed::Refused;
  }
  printText(run, "Expanding ");
  printName(run, shown);
  // A write that failed is reported where the cursor stands, as when the
  // member's bytes are written; a file the close could not keep, as a
  // failure to put the file in place.
  const bool writeFailed = error != dos::kOk && failed == WholeOutputStep::Write;
  const StreamReport report = showHeld(run, held, writeFailed);
  if (writeFailed) reportDosError(run, error);
  run.observer().memberStreamed(run, report);
  if (error != dos::kOk) {
    if (failed == WholeOutputStep::Close) reportOpenFailure(run, error, shown);
    return Placed::Failed;
  }
  printLine(run, "Finished. ");
  return Placed::InPlace;
}

}  // namespace

void failJoined(RunState& run, std::uint16_t number, const char* what) {
  JoinedFile& joined = run.joined;
  if (run.outputHandle != kNoHandle) {
    run.sys.finishOutput(run.outputHandle, false);
    run.outputHandle = kNoHandle;
  }
  joined.failed = 1;
  if (what == nullptr) return;
  printText(run, "Piece ");
  printNumber(run, static_cast<std::uint32_t>(number - (joined.lastPiece - joined.pieces)));
  printText(run, " of ");
  printNumber(run, joined.pieces);
  printText(run, what);
  printName(run, run.outputPath);
  printLine(run, " not written.");
  run.exitCode.raise(ExitCode::kDamaged);
}

MemberOutcome passMemberOver(RunState& run) {
  if (run.joined.lastPiece != 0 && run.joined.failed == 0) {
    printLine(run, "");
    failJoined(run, run.memberNumber(), " missing: ");
  }
  return MemberOutcome::Unread;
}

void endJoined(RunState& run) {
  const JoinedFile& joined = run.joined;
  if (joined.lastPiece == 0 || joined.failed == 1 || run.memberIndex > joined.lastPiece) return;
  printLine(run, "");
  failJoined(run, run.memberIndex, " missing: ");
}

bool holdsControlByte(const char* text, std::size_t limit) {
  for (std::size_t i = 0; i < limit && text[i] != '\0'; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool isSafeMemberName(const char* name) {
  std::size_t length = 0;
  while (length < kNameBytes && name[length] != '\0') {
    const char c = name[length];
    if (c == '\\' || c == '/' || c == ':') return false;
    ++length;
  }
  if (length == 0) return false;
  if (length == 1 && name[0] == '.') return false;
  if (length == 2 && name[0] == '.' && name[1] == '.') return false;
  return !holdsControlByte(name, length);
}

StoredFolder storedFolderBelow(const char* stored, char* below) {
  std::size_t out = 0;
  std::size_t i = 0;
  bool nameable = true;
  // Every index is tested against the field before the byte there is read:
  // the field holds kStoredPathBytes - 1 characters at most.
  constexpr std::size_t kLast = kStoredPathBytes - 1;
  while (i < kLast && stored[i] != '\0') {
    // One component, up to the next backslash.
    std::size_t end = i;
    while (end < kLast && stored[end] != '\0' && stored[end] != '\\') {
      if (stored[end] == ':' || stored[end] == '/') return StoredFolder::LeadsOut;
      ++end;
    }
    const std::size_t length = end - i;
    if (length == 2 && stored[i] == '.' && stored[i + 1] == '.') return StoredFolder::LeadsOut;
    if (holdsControlByte(stored + i, length)) nameable = false;
    // A "." names the folder it stands in, as an empty component does. The
    // last component, with no separator behind it, begins the name.
    const bool folder = end < kLast && stored[end] == '\\';
    const bool here = length == 0 || (folder && length == 1 && stored[i] == '.');
    if (!here) {
      if (out > 0) below[out++] = '\\';
      for (std::size_t k = i; k < end; ++k) below[out++] = stored[k];
    }
    i = folder ? end + 1 : end;
  }
  // A path that is not empty ends with its separator, as the name follows it.
  const bool endsWithSeparator = i > 0 && stored[i - 1] == '\\';
  if (out > 0 && endsWithSeparator) below[out++] = '\\';
  below[out] = '\0';
  return nameable ? StoredFolder::Below : StoredFolder::Unnamable;
}

bool storedFolderRefused(const char* stored) {
  char below[kStoredPathBytes];
  return storedFolderBelow(stored, below) != StoredFolder::Below;
}

MemberPath outputPathOf(const RunState& run) {
  if (run.belowFromRecords == 1) {
    return {SystemPath(run.systemDestination), LogicPath(run.recordBelow, NameEncoding::Utf8)};
  }
  return {SystemPath(run.systemDestination), LogicPath(run.outputPath + run.outputBelow)};
}

int createWithFolders(RunState& run, const MemberPath& path, Handle& handle) {
  handle = kNoHandle;
  const int error = run.sys.createOutput(path, handle);
  if (error != dos::kPathNotFound) return error;
  // Make every directory on the path, from the outermost in: the
  // destination, then each folder below it.
  makeFoldersOf(run, path);
  return run.sys.createOutput(path, handle);
}

Handle createOutputFile(RunState& run, const MemberPath& path) {
  Handle handle = kNoHandle;
  const int error = createWithFolders(run, path, handle);
  if (error == dos::kOk) return handle;
  reportOpenFailure(run, error, run.outputPath);
  return kNoHandle;
}

MemberOutcome expandMember(RunState& run) {
  const MemberHeader& header = run.header;
  JoinedFile& joined = run.joined;
  const std::uint16_t number = run.memberNumber();
  const bool laterPiece = joined.lastPiece != 0;
  // Behind a piece that failed, the other pieces of its file are passed over.
  if (laterPiece && joined.failed == 1) return MemberOutcome::Unread;
  // A stored member is copied; every other method needs its decoder.
  const MethodDecoder* decoder = decoderForMethod(header.method);
  const bool known = decoder != nullptr || header.method == kStoredMethod;
  const char* shown = run.outputPath;
  Handle handle = kNoHandle;
  if (laterPiece) {
    // The piece goes on into its file, under the first piece's name.
    if (!known || !pieceAgrees(run)) {
      printLine(run, "");
      failJoined(run, number, " damaged: ");
      return MemberOutcome::Damaged;
    }
    handle = run.outputHandle;
  } else {
    if (!known) {
      printText(run, "compression type ");
      printNumber(run, header.method);
      printLine(run, " not supported.");
      return MemberOutcome::Unsupported;
    }
    if (run.memberRecords.pieces >= 2) startJoined(run);

    // A small member is decoded and checked before its file is made, and its
    // file is made complete in one step where its name is free: no file
    // without a name, no link, no rename. Any other goes the way below,
    // streamed into a file that takes its name once complete; so does every
    // piece of a file in pieces, which has one file for all of them.
    HeldMember held;
    if (joined.lastPiece == 0 && run.sys.placesWholeOutputs() && mayHoldWhole(run, decoder)) {
      held = holdWhole(run, decoder);
      if (!held.held) releaseHeld(run, held);
    }

    // The path on the sender's disk, where the records of ours give one;
    // where it cannot be made, the member's short name.
    bool longName = run.memberRecords.path[0] != '\0';
    for (;;) {
      const bool nameable = buildOutputPath(run, longName);
      const MemberPath path = outputPathOf(run);
      // A name is archive data: one that would put the file anywhere but in
      // its directory, or that no name on the disk can be, is not created.
      if (!longName && (!nameable || !isSafeMemberName(header.name))) {
        reportOpenFailure(run, dos::kAccessDenied, shown);
        return MemberOutcome::NotCreated;
      }

      if (held.held) {
        const Placed placed = placeHeld(run, path, held, longName, shown);
        if (placed == Placed::InPlace) return MemberOutcome::Expanded;
        if (placed == Placed::Refused) return MemberOutcome::NotCreated;
        if (placed == Placed::Failed) return MemberOutcome::Failed;
        if (placed == Placed::Retry) {
          longName = false;
          continue;
        }
        // Taken: asked about and streamed as any member.
        releaseHeld(run, held);
      }

      if (run.flagW != 1 && run.sys.fileExists(path)) {
        printName(run, shown);
        printText(run, " exists.  Overwrite it?");
        if (!askYesNo(run)) return MemberOutcome::Declined;
      }

      const int error = createWithFolders(run, path, handle);
      if (error == dos::kOk) break;
      if (longName && refusedForName(error) && !run.sys.fileExists(path)) {
        sayLongNameIgnored(run);
        longName = false;
        continue;
      }
      reportOpenFailure(run, error, shown);
      return MemberOutcome::NotCreated;
    }
    run.outputHandle = handle;
    joined.failed = 0;
    printText(run, "Expanding ");
    printName(run, shown);
  }

  const StreamReport report = streamMember(run, decoder);
  const bool complete = report.end == StreamEnd::Complete;
  run.observer().memberStreamed(run, report);
  const MemberRecordFacts* facts = &run.memberRecords;
  if (joined.lastPiece != 0) {
    // A piece that failed takes its file with it; the stream has said why.
    joined.written += report.produced;
    if (!complete) {
      failJoined(run, number, report.end == StreamEnd::IoError ? nullptr : " damaged: ");
      return report.end == StreamEnd::IoError ? MemberOutcome::Failed : MemberOutcome::Damaged;
    }
    if (number != joined.lastPiece) return MemberOutcome::Joined;
    // Whole pieces of another size than the first piece's record states:
    // that record is wrong.
    if (joined.written != joined.size) {
      printLine(run, "");
      failJoined(run, static_cast<std::uint16_t>(joined.lastPiece - joined.pieces + 1), " damaged: ");
      return MemberOutcome::Damaged;
    }
    facts = &joined.first;
  }
  run.sys.setDateTime(handle, header.date, header.time);
  // The records of ours know the moment to the second, and the mode.
  if (facts->hasModified == 1) run.sys.setModifiedTime(handle, facts->modified);
  if (facts->hasMode == 1) run.sys.setExecutable(handle, facts->mode);
  // The new file takes the place of the old one only when it is complete;
  // otherwise it goes, and what was there before stays. "Finished. " is
  // printed only once the file is there; a failure to put it there is
  // reported where the cursor stands in the bar. A target that may not be
  // replaced then (another program holds it open, say) is reported as at
  // the create, and the member is passed over.
  int error = run.sys.finishOutput(handle, complete);
  if (error == dos::kFileExists) {
    // A file has appeared at a name that was free when the question would
    // have been asked: it is asked now, on a line of its own below the bar.
    if (run.flagW != 1 && run.sys.fileExists(outputPathOf(run))) {
      printLine(run, "");
      printText(run, shown);
      printText(run, " exists.  Overwrite it?");
      if (!askYesNo(run)) {
        run.sys.finishOutput(handle, false);
        run.outputHandle = kNoHandle;
        return MemberOutcome::Declined;
      }
    }
    error = run.sys.replaceOutput(handle);
  }
  run.outputHandle = kNoHandle;
  if (complete && error != dos::kOk) {
    reportOpenFailure(run, error, shown);
    return isOpenRefusal(error) ? MemberOutcome::NotCreated : MemberOutcome::Failed;
  }
  if (complete) {
    printLine(run, "Finished. ");
    return MemberOutcome::Expanded;
  }
  // The member's own outcome, whatever failed before it.
  return report.end == StreamEnd::IoError ? MemberOutcome::Failed : MemberOutcome::Damaged;
}

}  // namespace sfx
