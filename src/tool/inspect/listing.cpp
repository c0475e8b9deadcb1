/*
 * Turns the events of a catalog walk into a table for people or a JSON object for programs. Writer
 * takes the events, numbers the members, applies the filter, adds up the totals and passes on
 * warnings; its two subclasses only put the pieces into their form. The order of events carries
 * meaning: notes before the first member belong to the archive, later ones to the member last met,
 * and the end comes last. A catalog already read whole is replayed as the same events, so both
 * routes give the same text for the same form and options.
 */
#include "tool/inspect/listing.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "control/expand_member.h"
#include "control/record_facts.h"
#include "tool/inspect/text.h"
#include "tool/text/method_names.h"
#include "tool/text/shown_text.h"

namespace sfx::tool {

namespace {

// Padded by the columns the text takes, not its bytes: names and paths are
// UTF-8.
std::string padRight(std::string text, std::size_t width) {
  // Text wider than its column is kept whole and pushes the rest of its row to the right; nothing
  // is cut.
  const std::size_t taken = displayWidth(text);
  if (taken < width) text.append(width - taken, ' ');
  return text;
}

std::string padLeft(const std::string& text, std::size_t width) {
  const std::size_t taken = displayWidth(text);
  return taken < width ? std::string(width - taken, ' ') + text : text;
}

std::string row(const std::string& name, const std::string& method, const std::string& packed,
                const std::string& unpacked, const std::string& ratio, const std::string& rest) {
  // The widths and the gaps of two blanks add up to 55 columns, so the rest starts at the same
  // place in the heading, the rule and the members' rows as long as no field is too wide.
  std::string line = padRight(name, 12) + "  " + padRight(method, 8) + "  " + padLeft(packed, 10) + "  " +
                     padLeft(unpacked, 10) + "  " + padLeft(ratio, 5);
  if (!rest.empty()) line += "  " + rest;
  // Rows without a path end in blanks: trim them.
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// Whether extraction would not use a path from the records of ours, and
// fall back to the member's stored name.
bool longPathRefused(const std::string& longPath) {
  // The buffer is there only because the check builds a path in it; just the yes or no is used.
  char below[kRecordBelowBytes];
  return !recordPathBelow(longPath, below, sizeof below);
}

// The stored folder for the table, marked when extraction would not use it.
std::string storedFolderText(const CatalogMember& m) {
  // No path at all and an empty stored path both show as blank here; the JSON form keeps them
  // apart.
  if (!m.hasPath) return "";
  std::string path = displayText(m.storedPath);
  if (storedFolderRefused(m.storedPath.c_str())) path += " (refused)";
  return path;
}

std::string memberRow(const CatalogMember& m) {
  const MemberHeader& h = m.header;
  std::string name = displayText(memberName(h));
  std::string path = storedFolderText(m);
  if (!m.longPath.empty()) {
    // Named as it was on the sender's disk: the last part, and the folders
    // in front of it.
    const std::size_t slash = m.longPath.rfind('/');
    // For "docs/a/readme.txt" the last slash is at 6: the name becomes "readme.txt" and the path
    // "docs/a/". Both replace the stored name and folder, and with them any mark that the stored
    // folder is refused; storedAsLine shows that in a verbose table.
    name = shownName(slash == std::string::npos ? m.longPath : m.longPath.substr(slash + 1));
    path = slash == std::string::npos ? "" : shownName(m.longPath.substr(0, slash + 1));
    if (longPathRefused(m.longPath)) path += path.empty() ? "(refused)" : " (refused)";
  }
  // The pieces of one file share its path: each says which it is.
  if (m.pieces != 0) {
    // Added last, behind any refusal mark, as in "docs/ (piece 2 of 3)". A count of 0 pieces means
    // the member is a whole file.
    path += (path.empty() ? "(piece " : " (piece ") + std::to_string(m.piece) + " of " + std::to_string(m.pieces) + ")";
  }
  const std::string rest = dosDateText(h.date) + "  " + dosTimeText(h.time) + "  " + crcText(h.crc) + "  " + path;
  return row(name, methodLabel(h.method), std::to_string(h.packedSize), std::to_string(h.unpackedSize),
             ratioText(h.packedSize, h.unpackedSize), rest);
}

// Below the row of a member named by its long path, in a verbose table:
// the folder and name it is stored under.
std::string storedAsLine(const CatalogMember& m) {
  std::string line = "  stored as: " + displayText(m.storedPath + memberName(m.header));
  if (m.hasPath && storedFolderRefused(m.storedPath.c_str())) line += " (folder refused)";
  return line + "\n";
}

// The words of each warning, the same whether the catalog is read whole or
// written as the walk goes.
std::string memberSkipWarning(std::size_t index, const CatalogMember& m) {
  return "damaged header: " + std::to_string(m.skippedBytes) + " bytes skipped before member " +
         std::to_string(index) + " (" + displayText(memberName(m.header)) + ")";
}

std::string endWarning(const CatalogEnd& end) {
  // A missing end marker is told alone, even when bytes were skipped as well. An empty result
  // means there is nothing to warn of.
  if (!end.endMarker) return "the archive ends without its end marker";
  if (end.skippedBeforeEnd != 0) {
    return "damaged header: " + std::to_string(end.skippedBeforeEnd) + " bytes skipped before the end marker";
  }
  return "";
}

std::string trailerSkipWarning(const TrailerSkip& skip) {
  return skip.found ? "damaged trailer record: " + std::to_string(skip.bytes) + " bytes skipped before the next record"
                    : std::string("damaged trailer record: no record found behind it");
}

std::string unreachableWarning(std::uint32_t records) {
  return std::to_string(records) + " trailer records out of order or beyond the last member; they are never shown";
}

// What both forms share: the count of members and the totals, and the
// warnings as the walk meets their damage.
class Writer : public CatalogSink {
 public:
  // An empty `warn` drops the warnings, and an empty `listed` lists every member.
  Writer(std::ostream& out, std::function<void(const std::string&)> warn, MemberFilter listed)
      : out_(out), warn_(std::move(warn)), listed_(std::move(listed)) {}

  void noteStarting(std::uint32_t length) override {
    noteLength_ = length;
    noteBytes_ = 0;
    // No member has been met while index_ is 0, so the note is the archive's. index_ also counts
    // members the filter leaves out, so a note behind one of those is not taken for the archive's.
    if (shown_) startNote(index_ == 0);
  }
  void noteText(std::string_view text) override {
    noteBytes_ += text.size();
    if (shown_) writeNoteText(text);
  }
  void noteEnded() override {
    // A head that states 100 bytes with 60 received gives 40 missing. The comparison keeps the
    // unsigned subtraction from wrapping if more arrives than was stated.
    if (shown_) endNote(index_ == 0, noteBytes_ < noteLength_ ? noteLength_ - noteBytes_ : 0);
  }

  void member(const CatalogMember& m) override {
    ++index_;
    // Told before the filter is asked, so damage in front of a member left out is still reported,
    // under the member's number in the whole archive.
    if (m.skippedBytes != 0) warn(memberSkipWarning(index_, m));
    // The answer is kept because the member's notes arrive in later calls and must follow it.
    shown_ = !listed_ || listed_(m);
    if (!shown_) return;
    // Counted before writeMember, which JsonWriter relies on to know its first member. Members
    // left out add nothing to the count or the totals.
    ++members_;
    packed_ += m.header.packedSize;
    unpacked_ += m.header.unpackedSize;
    writeMember(m);
  }
  void trailerSkipped(const TrailerSkip& skip) override { warn(trailerSkipWarning(skip)); }
  void ended(const CatalogEnd& end) override {
    // May be an empty line when the archive ended well; warn drops it.
    warn(endWarning(end));
    if (end.unreachableRecords != 0) warn(unreachableWarning(end.unreachableRecords));
    writeEnd(end);
    out_.flush();
  }

 protected:
  // The hooks below are called only for what is listed, apart from writeEnd, which is called
  // whatever was listed. `archive` tells the archive's own notes from a member's.
  virtual void startNote(bool archive) = 0;
  virtual void writeNoteText(std::string_view text) = 0;
  // `missing`: the bytes the head states that the file did not hold.
  virtual void endNote(bool archive, std::uint64_t missing) = 0;
  virtual void writeMember(const CatalogMember& m) = 0;
  virtual void writeEnd(const CatalogEnd& end) = 0;

  std::ostream& out_;
  std::uint64_t index_ = 0;    // members met, the last one's number
  std::uint64_t members_ = 0;  // members listed
  std::uint64_t packed_ = 0;
  std::uint64_t unpacked_ = 0;

 private:
  void warn(const std::string& line) {
    if (warn_ && !line.empty()) warn_(line);
  }

  std::function<void(const std::string&)> warn_;
  MemberFilter listed_;
  // Starts true so that the archive's notes, which come before any filter decision, are shown.
  bool shown_ = true;  // the last member met is listed, and its notes
  std::uint64_t noteLength_ = 0;
  std::uint64_t noteBytes_ = 0;
};

// Writes each row as its member arrives, so column widths are fixed beforehand and not fitted to
// the contents. The totals come from Writer's counts at the end.
class TableWriter final : public Writer {
 public:
  TableWriter(std::ostream& out, std::function<void(const std::string&)> warn, MemberFilter listed,
              bool verbose = false)
      : Writer(out, std::move(warn), std::move(listed)), verbose_(verbose) {}

 private:
  void startNote(bool archive) override {
    out_ << (archive ? "Archive note: " : "  note: ");
    // Each line of a note behind the first stands under its first.
    text_ = DisplayTextStream(archive ? "  " : "        ");
  }
  void writeNoteText(std::string_view text) override { out_ << text_.piece(text); }
  void endNote(bool archive, std::uint64_t missing) override {
    // What the stream gives at its end is still the note's text, so it goes out before the count
    // of missing bytes.
    out_ << text_.end();
    if (missing != 0) out_ << " [... " << missing << " more bytes]";
    // The archive's notes are set off by an empty line; a member's note stays close to its row.
    out_ << (archive ? "\n\n" : "\n");
  }
  void writeMember(const CatalogMember& m) override {
    writeHeading();
    out_ << memberRow(m);
    if (verbose_ && !m.longPath.empty()) out_ << storedAsLine(m);
  }
  void writeEnd(const CatalogEnd&) override {
    // Needed here for a listing without members, which would otherwise have totals under no
    // heading.
    writeHeading();
    out_ << rule();
    out_ << row(std::to_string(members_) + (members_ == 1 ? " member" : " members"), "", std::to_string(packed_),
                std::to_string(unpacked_), ratioText(packed_, unpacked_), "");
  }

  static std::string rule() {
    return row("------------", "--------", "----------", "----------", "-----", "----------  --------  ----  ----");
  }
  // The column heads, once, between the archive's notes and the first row.
  void writeHeading() {
    // Called before each row and again at the end; the flag lets only the first call write.
    if (headed_) return;
    headed_ = true;
    out_ << row("Name", "Method", "Packed", "Unpacked", "Ratio", "Date        Time      CRC   Path") << rule();
  }

  DisplayTextStream text_;
  bool headed_ = false;
  bool verbose_;
};

// Writes the object piece by piece, so between calls the output is unfinished JSON with a list of
// notes open: the archive's at first, then that of the last listed member. The next listed member
// or the end closes it. Writer's counts, open_ and missing_ decide which commas and brackets are
// due.
class JsonWriter final : public Writer {
 public:
  // With `warnings`, the object ends in them.
  JsonWriter(std::ostream& out, std::function<void(const std::string&)> warn, MemberFilter listed,
             const LocatedArchive& where, const std::string& file, const ListingExtras& extras = {},
             const std::vector<std::string>* warnings = nullptr)
      : Writer(out, std::move(warn), std::move(listed)), warnings_(warnings) {
    out_ << "{\n";
    out_ << "  \"file\": " << jsonString(file, false) << ",\n";
    out_ << "  \"kind\": " << jsonString(kindName(where.kind)) << ",\n";
    out_ << "  \"archiveOffset\": " << where.payloadOffset << ",\n";
    out_ << "  \"skippedBeforeArchive\": " << where.skippedBytes << ",\n";
    if (where.kind == ArchiveKind::SelfExtractor) out_ << "  \"selfName\": " << jsonString(where.selfName) << ",\n";
    // Written without quotes or escaping, so the text must already be a JSON value; the same holds
    // for archiveDigest.
    if (!extras.signatures.empty()) out_ << "  \"signatures\": " << extras.signatures << ",\n";
    if (!extras.archiveDigest.empty()) out_ << "  \"archiveDigest\": " << extras.archiveDigest << ",\n";
    if (where.kind == ArchiveKind::DosExecutable) out_ << "  \"imageLength\": " << where.statedOffset << ",\n";
    // Left open for the archive's notes; writeMissing closes the list at the first listed member
    // or at the end.
    out_ << "  \"notes\": [";
  }

 private:
  // missing_ has one entry for each note already in this list, so it also tells whether a comma is
  // due.
  void startNote(bool) override { out_ << (missing_.empty() ? "\"" : ", \""); }
  void writeNoteText(std::string_view text) override { out_ << jsonEscaped(text); }
  void endNote(bool, std::uint64_t missing) override {
    out_ << "\"";
    // Pushed even when it is 0, so that the two lists keep the same length and order.
    missing_.push_back(missing);
  }
  // Behind a list of notes: the bytes each one's head states that the
  // listing does not hold.
  void writeMissing() {
    // Closes the notes, then writes the counts beside them: two notes, the second 40 bytes short,
    // give "notesMissing": [0, 40].
    out_ << "], \"notesMissing\": [";
    for (std::size_t i = 0; i < missing_.size(); ++i) out_ << (i > 0 ? ", " : "") << missing_[i];
    out_ << "]";
    // Without this the next member's first note would begin with a comma, and its counts would
    // include these.
    missing_.clear();
  }

  void writeMember(const CatalogMember& m) override {
    // The member before stays open until now, as nothing earlier says that its notes are over.
    closeMember();
    const MemberHeader& h = m.header;
    // Writer has already counted this member, so 1 means the first listed. Only then is the
    // archive's list of notes still open.
    if (members_ == 1) {
      writeMissing();
      out_ << ",\n  \"members\": [\n";
    } else {
      out_ << ",\n";
    }
    // The number in the whole archive, so a filtered listing may start above 1 and have gaps.
    out_ << "    {\"index\": " << index_;
    out_ << ", \"name\": " << jsonString(memberName(h));
    out_ << ", \"method\": " << static_cast<unsigned>(h.method);
    const char* name = methodName(h.method);
    out_ << ", \"methodName\": " << (name != nullptr ? jsonString(name) : std::string("null"));
    out_ << ", \"methodLabel\": " << jsonString(methodLabel(h.method));
    out_ << ", \"packedSize\": " << h.packedSize;
    out_ << ", \"unpackedSize\": " << h.unpackedSize;
    out_ << ", \"ratio\": " << jsonString(ratioText(h.packedSize, h.unpackedSize));
    out_ << ", \"date\": " << jsonString(dosDateText(h.date));
    out_ << ", \"time\": " << jsonString(dosTimeText(h.time));
    out_ << ", \"crc\": " << jsonString(crcText(h.crc));
    // null means the member has no stored path; an empty string means it has one and it is empty.
    out_ << ", \"path\": " << (m.hasPath ? jsonString(m.storedPath) : std::string("null"));
    const bool refused = m.hasPath && storedFolderRefused(m.storedPath.c_str());
    out_ << ", \"pathRefused\": " << (refused ? "true" : "false");
    const bool hasLong = !m.longPath.empty();
    out_ << ", \"longPath\": " << (hasLong ? jsonString(m.longPath, false) : std::string("null"));
    out_ << ", \"longPathRefused\": " << (hasLong && longPathRefused(m.longPath) ? "true" : "false");
    if (m.pieces != 0) out_ << ", \"piece\": " << m.piece << ", \"pieces\": " << m.pieces;
    out_ << ", \"notes\": [";
    // The rest once its notes are written.
    open_ = true;
    // Kept as copies, because these keys stand behind the notes and the member is not passed again
    // when its object is closed.
    headerOffset_ = m.headerOffset;
    skippedBytes_ = m.skippedBytes;
  }

  void writeEnd(const CatalogEnd& end) override {
    closeMember();
    // No member was listed, perhaps because the filter turned them all away, so the archive's
    // notes have not been closed yet.
    if (members_ == 0) {
      writeMissing();
      out_ << ",\n  \"members\": [],\n";
    } else {
      out_ << "\n  ],\n";
    }
    out_ << "  \"totals\": {\"members\": " << members_ << ", \"packedSize\": " << packed_
         << ", \"unpackedSize\": " << unpacked_ << ", \"ratio\": " << jsonString(ratioText(packed_, unpacked_))
         << "},\n";
    out_ << "  \"endMarker\": " << (end.endMarker ? "true" : "false") << ",\n";
    out_ << "  \"unreachableRecords\": " << end.unreachableRecords;
    // The list is read only here, at the end, so it must outlive the writer. With no list the key
    // is left out; an empty list gives an empty array.
    if (warnings_) {
      out_ << ",\n  \"warnings\": [";
      for (std::size_t i = 0; i < warnings_->size(); ++i) {
        out_ << (i > 0 ? ", " : "") << jsonString((*warnings_)[i], false);
      }
      out_ << "]";
    }
    out_ << "\n}\n";
  }

  void closeMember() {
    // Does nothing before the first member, when the open list is the archive's and is closed
    // elsewhere.
    if (!open_) return;
    open_ = false;
    writeMissing();
    out_ << ", \"headerOffset\": " << headerOffset_ << ", \"skippedBytes\": " << skippedBytes_ << "}";
  }

  const std::vector<std::string>* warnings_;
  std::vector<std::uint64_t> missing_;  // of the notes written in the list open now
  bool open_ = false;                   // a member's object is open, in its notes
  std::uint32_t headerOffset_ = 0;
  std::uint32_t skippedBytes_ = 0;
};

// Tells `sink` a catalog read whole, as the walk told it.
void replay(const Catalog& catalog, CatalogSink& sink) {
  // Each note goes out as one piece of text between its start and its end. The stated length is
  // passed along, so a note cut short shows the same missing count as in a walk.
  const auto notes = [&sink](const std::vector<NoteText>& list) {
    for (const NoteText& note : list) {
      sink.noteStarting(note.length);
      sink.noteText(note.text);
      sink.noteEnded();
    }
  };
  // These must come before any member, or the writer would take them for a member's notes.
  notes(catalog.notes);
  for (const CatalogMember& m : catalog.members) {
    sink.member(m);
    // Must follow its own member, whose filter decision and open object the notes depend on.
    notes(m.notes);
  }
  for (const TrailerSkip& skip : catalog.trailerSkips) sink.trailerSkipped(skip);
  // The catalog itself is passed as the facts about the end.
  sink.ended(catalog);
}

}  // namespace

std::unique_ptr<CatalogSink> listingWriter(ListingFormat format, std::ostream& out, const LocatedArchive& where,
                                           const std::string& file, std::function<void(const std::string&)> warn,
                                           MemberFilter listed, ListingExtras extras) {
  switch (format) {
    case ListingFormat::Table:
      return std::make_unique<TableWriter>(out, std::move(warn), std::move(listed), extras.verbose);
    case ListingFormat::Json:
      // The head of the object is written to `out` during this construction, before any event
      // arrives. This form gets no list of warnings, so they go only to `warn`.
      return std::make_unique<JsonWriter>(out, std::move(warn), std::move(listed), where, file, extras);
  }
  return nullptr;
}

std::string renderTable(const Catalog& catalog) {
  std::ostringstream out;
  // Without a `warn` the text holds no warnings; catalogWarnings gives them separately. No filter
  // and no verbose lines apply either.
  TableWriter writer(out, {}, {});
  replay(catalog, writer);
  return out.str();
}

std::string renderJson(const Catalog& catalog, const LocatedArchive& where, const std::string& file,
                       const std::vector<std::string>* warnings) {
  std::ostringstream out;
  // The warnings appear only as the list passed in, since there is no `warn` to tell them to.
  JsonWriter writer(out, {}, {}, where, file, {}, warnings);
  replay(catalog, writer);
  return out.str();
}

std::vector<std::string> catalogWarnings(const Catalog& catalog) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < catalog.members.size(); ++i) {
    const CatalogMember& m = catalog.members[i];
    // Numbered from 1, as Writer numbers members, so a warning reads the same by either route. The
    // lines go in a fixed order: members, the archive's end, then the trailer.
    if (m.skippedBytes != 0) lines.push_back(memberSkipWarning(i + 1, m));
  }
  const std::string end = endWarning(catalog);
  if (!end.empty()) lines.push_back(end);
  for (const TrailerSkip& skip : catalog.trailerSkips) lines.push_back(trailerSkipWarning(skip));
  if (catalog.unreachableRecords != 0) lines.push_back(unreachableWarning(catalog.unreachableRecords));
  return lines;
}

}  // namespace sfx::tool
