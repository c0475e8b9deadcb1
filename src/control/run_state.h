// The run's variables: one record, owned by the run and passed by reference
// to each function that reads or changes them, so that any function can be
// tried on a record of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/extension_record.h"
#include "archive/layout.h"
#include "archive/sha256.h"
#include "control/crc16.h"
#include "control/crc16_folding.h"
#include "platform/platform.h"

namespace sfx {

// Longest path the run builds. Paths are not cut to the 79 characters of a
// small system's directory field: they work up to the system's own limit.
inline constexpr std::size_t kPathCapacity = 4096;
inline constexpr std::size_t kStoredPathBytes = 80;
// Room for a path from the records of ours and its NUL.
inline constexpr std::size_t kRecordPathRoom = kMaxRecordPathBytes + 1;
// Room for a member's path below the destination in UTF-8: a default
// folder and a path from the records, or a stored folder and a name of code
// page 437 (three bytes a character at most), with separators and the NUL.
inline constexpr std::size_t kRecordBelowBytes = 2 * kRecordPathRoom + 3 * (kStoredPathBytes + kNameBytes);

// The process exit code. It never goes down.
struct ExitCode {
  static constexpr std::uint8_t kSuccess = 0;
  static constexpr std::uint8_t kDamaged = 1;    // a member failed its CRC check
  static constexpr std::uint8_t kNoMemory = 2;   // too little memory for the work area or a buffer
  static constexpr std::uint8_t kDosError = 7;   // an error reported through the error table

  std::uint8_t value = kSuccess;
  void raise(std::uint8_t to) {
    if (to > value) value = to;
  }
};

// What became of one member.
enum class MemberOutcome {
  Expanded,      // written, CRC matched
  Joined,        // a piece of a file in pieces, CRC matched, written into that
                 // file, which is put in place with its last piece
  Unsupported,   // a method without a decoder
  Declined,      // the user would not overwrite
  NotCreated,    // the file could not be created, or its name was refused
  Damaged,       // CRC mismatch, or a stream stopped as damaged
  Failed,        // a read or write error
  Unread,        // passed over unread, as the run's MemberDataPolicy said
};

// How a member's packed data ended, once its file was created.
enum class StreamEnd : std::uint8_t {
  Complete,     // complete, CRC matched, every byte written
  CrcMismatch,  // complete, but the CRC did not match
  DigestMismatch,  // complete, the CRC matched, but not the digest of the member's record
  TooLong,      // stopped: the output passed the most a member can hold
  GivenUp,      // stopped: the decoder gave the stream up, or went nowhere
  RunsOn,       // stopped: output went on long after the packed data ended
  IoError,      // a read or write error, reported
};

// A member's stream as the driver saw it.
struct StreamReport {
  StreamEnd end = StreamEnd::Complete;
  std::uint32_t produced = 0;  // bytes it produced, as far as it went
};

// What the records of ours (docs/records.md) say about the archive, once
// the run has taken them: the sender's defaults.
struct ArchiveRecordFacts {
  std::uint8_t keepFolders = 0;  // 1: the stored folders are used, as if /P were given
  // The folder every member goes into below the destination, in the
  // logic's form (UTF-8, '\' between folders, one behind the last), when
  // the recipient named no destination; "" for none.
  char defaultFolder[kRecordPathRoom + 1] = {};
};

// What the records of ours say about the current member, taken afresh for
// each one before it is expanded. Zero and empty for what they do not say.
struct MemberRecordFacts {
  std::uint8_t found = 0;           // 1: a record of ours for this member passed its checks
  char path[kRecordPathRoom] = {};  // the path on the sender's disk, UTF-8, '/' between folders
  std::uint8_t hasMode = 0;
  std::uint16_t mode = 0;           // POSIX permission bits
  std::uint8_t hasModified = 0;
  std::int64_t modified = 0;        // seconds since 1970-01-01 00:00:00 UTC
  std::uint16_t pieces = 0;         // 2 and up: this member and those behind it are one file
  std::uint64_t joinedSize = 0;
  std::uint8_t hasDigest = 0;
  std::uint8_t digest[kDigestBytes] = {};  // SHA-256 of the member's expanded bytes
};

// A file in pieces: a Join field of the records of ours makes the members
// from the one that carries it up to lastPiece one file. Their bytes go into
// one output file, open in outputHandle from the first piece to the last and
// put in place only when every piece is whole; a piece that fails drops it,
// and the pieces behind that one are passed over.
struct JoinedFile {
  std::uint16_t lastPiece = 0;   // the member number of its last piece; 0: no file in pieces
  std::uint16_t pieces = 0;      // how many
  std::uint8_t failed = 0;       // 1: a piece failed, or the file was not created
  std::uint16_t drawnCells = 0;  // of the bar, which runs over the whole file
  std::uint64_t size = 0;        // as the first piece's record states it
  std::uint64_t written = 0;     // bytes of the pieces so far
  MemberRecordFacts first;       // the first piece's record: the path, and the file's mode and time
};

// Where the records of ours are read: a place of their own in the trailer,
// apart from the plain records' (which wait one at a time, in file order),
// so that a record of ours changes nothing of how the others are read.
struct ExtensionCursor {
  std::uint32_t at = 0;                  // the next trailer head to look at; 0: none left
  std::uint16_t heldIndex = kNoRecord;   // a record checked and held for a later member, in `data`
  ExtensionRecord held = {};
  std::uint8_t data[kMaxExtensionRecordBytes] = {};
};

struct RunState;

// Watches the run member by member (the companion tool's list, test and
// extract, and the page, do); the program's own watches nothing. Every hook
// is called with the run's variables as they stand at that point, does
// nothing unless an observer makes it, and changes nothing of what the run
// does: what may change it is a parameter of the run (MemberDataPolicy,
// recordsAhead).
class RunObserver {
 public:
  // A member's header has been read and its notes handled; memberHandle is
  // still right behind the header.
  virtual void memberStarting(const RunState&) {}
  // The member's data has been streamed into its file (which is still to be
  // put in place or dropped): how the stream ended. memberDone follows.
  virtual void memberStreamed(const RunState&, const StreamReport&) {}
  // The member has been handled.
  virtual void memberDone(const RunState&, MemberOutcome) {}
  // The header reader has found no further member: header holds the end
  // marker, or the header that failed where the file or a read ended it;
  // afterMarkerPosition is one past the last marker looked at. The run
  // ends here.
  virtual void membersEnded(const RunState&) {}

  // The trailer reader has read the head of a note or a stored path into
  // pendingRecord. It is handled once memberIndex reaches its number, if
  // ever.
  virtual void trailerRecordRead(const RunState&) {}
  // The trailer reader met a head without its marker and scanned on. With
  // `found`, the scan took a head `skipped` bytes behind the damaged one's
  // marker; without, the records end in the damage.
  virtual void trailerResynchronised(const RunState&, bool /*found*/, std::uint32_t /*skipped*/) {}
  // Only with the run's recordsAhead set: the records of member memberIndex
  // (0: the archive) are about to be handled, the pending one first, and
  // the trailer reader has read them ahead: `storedPath` is the stored path
  // they leave the member with, or nullptr when none of them is one. Told
  // once for each member that has records, before any of them is handled.
  virtual void memberRecordsAhead(const RunState&, const char* /*storedPath*/) {}
  // The pending note, for member memberIndex, is about to be shown;
  // pendingRecord.length is the length its head states.
  virtual void noteStarting(const RunState&) {}
  // `count` bytes of that note's text have been read and are about to be
  // shown.
  virtual void noteText(const RunState&, const std::uint8_t* /*text*/, std::uint32_t /*count*/) {}
  // The pending stored path, for member memberIndex, has been read into
  // storedPath.
  virtual void storedPathRead(const RunState&) {}

 protected:
  // Never deleted through this interface: the run only borrows it.
  ~RunObserver() = default;
};

// Which members' data the run reads: a parameter of the run. The program's
// own reads every member's; the tool's list reads none, and its extract
// those chosen.
class MemberDataPolicy {
 public:
  // Asked once memberStarting has been told. True: the member is expanded.
  // False: its data is passed over unread, as if its method had no decoder
  // but without a word (the outcome is Unread), and the run goes on with
  // the next header exactly as it would have.
  virtual bool readsData(const RunState&) { return true; }

 protected:
  // Never deleted through this interface: the run only borrows it.
  ~MemberDataPolicy() = default;
};

struct RunState {
  explicit RunState(Platform& platform) : sys(platform) { buildCrcSlices(crcSlices); }

  Platform& sys;

  // Where the archive lies: the program's own file (a path in the system's
  // form) and the offset of its first member header, with the file's own
  // name as the fallback path.
  char ownPath[kPathCapacity] = {};
  std::uint32_t payloadOffset = 0;
  char selfName[kNameBytes] = {};

  // Option flags, each 0 or 1.
  std::uint8_t flagW = 0;  // overwrite without a question
  std::uint8_t flagP = 0;  // use the directories stored in the archive
  std::uint8_t flagN = 0;  // no "Continue?" after the archive's notes
  // 1: before the records of a member are handled, the trailer reader reads
  // them ahead and tells the observer the stored path they leave it with.
  // The tool's, which tells a member with its folder before its notes; the
  // program never sets it.
  std::uint8_t recordsAhead = 0;
  // 1: the sender's defaults in the records of ours (keep the stored
  // folders, the default folder) apply as if the recipient had asked for
  // them. The program's; the tool clears it where it is told otherwise.
  std::uint8_t senderDefaults = 1;

  // Empty, or the destination word ending in '\' or ':', as every output
  // path begins with it on the console.
  char destination[kPathCapacity] = {};
  // The same folder in the system's form, where the files go ("" for the
  // current folder).
  char systemDestination[kPathCapacity] = {};

  // The run's variables, in their fixed order.
  std::uint32_t afterMarkerPosition = 0;  // just after the marker byte of the record read last
  Handle memberHandle = kNoHandle;        // member headers and packed data
  Handle trailerHandle = kNoHandle;       // trailer records
  std::uint16_t memberIndex = 0;          // the member whose notes are handled next
  std::uint8_t* inputBuffer = nullptr;    // packed data and pieces of note text
  std::uint16_t inputSize = 0;
  Handle outputHandle = kNoHandle;        // the output file being written
  std::uint8_t* outputBuffer = nullptr;   // decoded bytes before they are written
  std::uint16_t outputSize = 0;
  void* workArea = nullptr;               // the decoders' state
  MemberHeader header = {};               // the header read last
  TrailerHead pendingRecord = {0, 0, kNoRecord, 0};  // the trailer head read last
  ExitCode exitCode;
  std::uint8_t quietFlag = 0;             // 1 while the quiet walk runs
  char storedPath[kStoredPathBytes] = {}; // directory path for the current member

  // The output path of the current member, as printed: the destination,
  // then from `outputBelow` on the member's path below it.
  char outputPath[kPathCapacity + kRecordBelowBytes] = {};
  std::size_t outputBelow = 0;
  // 1: the member's path below the destination is the UTF-8 one in
  // `recordBelow`, built from the records of ours; 0: it is the code page 437
  // one in outputPath.
  std::uint8_t belowFromRecords = 0;
  char recordBelow[kRecordBelowBytes] = {};

  // The records of ours: where they are read, and what they say.
  ExtensionCursor extensions;
  ArchiveRecordFacts archiveRecords;
  MemberRecordFacts memberRecords;
  JoinedFile joined;

  // The number of the member being expanded: showNotes has moved
  // memberIndex on to the next one's.
  std::uint16_t memberNumber() const { return static_cast<std::uint16_t>(memberIndex - 1); }
  // How the members' digests are worked out: asked of the processor once.
  Sha256Form digestForm = sha256FastestForm();
  // The CRC's tables, worked out when the run starts, and its form for long
  // pieces, asked of the processor once.
  CrcSlices crcSlices;
  Crc16Form crcForm = crc16FastestForm();

  // Who watches the run, and which members' data it reads: the record's
  // own, which watches nothing and reads every member's, unless a caller
  // sets others before the run. Never null.
  RunObserver& observer() const { return *observer_; }
  MemberDataPolicy& dataPolicy() const { return *dataPolicy_; }
  void watchWith(RunObserver& watcher) { observer_ = &watcher; }
  void readDataAs(MemberDataPolicy& policy) { dataPolicy_ = &policy; }

  // The record's own observer and policy are its own: it is not copied.
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

 private:
  struct Unwatched final : RunObserver {};
  struct EveryMember final : MemberDataPolicy {};
  Unwatched unwatched_;
  EveryMember everyMember_;
  RunObserver* observer_ = &unwatched_;
  MemberDataPolicy* dataPolicy_ = &everyMember_;
};

}  // namespace sfx
