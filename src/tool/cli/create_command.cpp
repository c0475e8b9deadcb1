// sfxtool create OUT INPUT...: the options are in create_args.cpp.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "archive/extension_record.h"
#include "platform/host_files.h"
#include "tool/cli/create_args.h"
#include "tool/cli/create_command.h"
#include "tool/cli/output_check.h"
#include "tool/cli/self_name.h"
#include "tool/create/archive_writer.h"
#include "tool/create/inputs.h"
#include "tool/create/notes.h"
#include "tool/create/output_path.h"
#include "tool/create/packer.h"
#include "tool/create/report.h"
#include "tool/create/stored_names.h"
#include "tool/create/stub_image.h"
#include "tool/image/stub_record.h"
#include "tool/errors.h"
#include "tool/text/cp437_text.h"

namespace sfx::tool {

namespace {

// memberIndex FFFFh means "no record" to the reader, so an archive can number
// at most 65,534 members.
constexpr std::size_t kMaxMembers = 0xFFFE;

// One member: a file, or a piece of one.
struct InputFile {
  std::string path;
  std::string storedPath;  // "SUB\DEEPER\" with folders, else ""
  std::string memberName;
  std::uint64_t size = 0;
  std::string longPath;    // for our record: the path below the folder given, '/' between; empty for none
  std::size_t pieces = 1;  // on the first piece of a file in pieces: their number
  std::uint64_t joinedSize = 0;  // and the file's size
  bool piece = false;      // one of the pieces of a file
  bool lastPiece = false;
  std::uint64_t offset = 0;  // a piece's first byte in the file
};

WalkOptions walkOptionsFor(const CreateOptions& options) {
  WalkOptions walk;
  // Without --dos a folder is packed whole: its subfolders, its empty
  // folders, files larger than a member in pieces.
  walk.paths = options.dos ? options.paths : true;
  walk.keepEmptyFolders = !options.dos;
  walk.largestFile = options.dos ? kMaxMemberBytes : kLargestFile;
  walk.followSymlinks = options.followSymlinks;
  walk.excludes = options.excludes;
  // A folder given may well hold the file being made, from an earlier run:
  // it is never packed into itself.
  for (const std::string& output : {options.out, options.map}) {
    if (output.empty() || output == kStandardOutput) continue;
    if (const std::optional<FileIdentity> id = fileIdentity(output)) walk.skip.push_back(*id);
  }
  return walk;
}

// The map is written like OUT, and never in the place of OUT or of an
// input.
void checkMapPath(const CreateOptions& options) {
  const std::string& map = options.map;
  if (map.empty()) return;
  checkOutputPath(map);
  // Written last, once OUT is in place: a folder it cannot go into would
  // fail it only then.
  if (pathKind(folderOf(map)) != PathKind::Directory) {
    throw UsageError("cannot write " + map + ": the folder " + folderOf(map) + " does not exist; nothing written");
  }
  if (options.out != kStandardOutput && sameFile(map, options.out)) throw UsageError("--map " + map + " names OUT, the file being made; nothing written");
  for (const std::string& input : options.inputs) {
    if (sameFile(map, input)) throw UsageError("--map " + map + " names the input " + input + "; nothing written");
  }
}

struct Collected {
  std::vector<InputFile> files;
  std::vector<Renamed> renamed;            // the stored names that differ from the disk's
  std::vector<std::string> emptyFolders;   // the folders to make, for our record
  bool folders = false;                    // some member is stored in a folder
};

// A path as our records carry it: UTF-8 without control characters, within
// the bound. Any other is not recorded, and the member keeps its short name.
bool recordable(const std::string& path) {
  if (path.empty() || path.size() > kMaxRecordPathBytes) return false;
  for (std::size_t at = 0; at < path.size();) {
    const Utf8Char c = utf8CharAt(path, at);
    if (!c.valid || c.codePoint < 0x20 || c.codePoint == 0x7F) return false;
    at += c.length;
  }
  return true;
}

// The members of one named file: the file itself, or its pieces.
void addMembers(const NamedFile& f, const FoundEntry& e, bool records, std::vector<InputFile>& files) {
  InputFile file{e.path, f.storedPath, f.memberName, e.size, records && recordable(e.relative) ? e.relative : ""};
  if (f.pieces == 1) {
    files.push_back(std::move(file));
    return;
  }
  for (std::size_t k = 1; k <= f.pieces; ++k) {
    InputFile p = file;
    p.memberName = pieceName(f.pieceBase, k);
    p.offset = (k - 1) * kMaxMemberBytes;
    p.size = std::min<std::uint64_t>(kMaxMemberBytes, e.size - p.offset);
    p.piece = true;
    p.lastPiece = k == f.pieces;
    if (k == 1) {
      p.pieces = f.pieces;
      p.joinedSize = e.size;
    }
    files.push_back(std::move(p));
  }
}

// The files to store, in order, each with its stored path and name. Every
// name, stored path and size is checked here, before anything is read or
// written, and every problem is told at once.
Collected collectInputs(const CreateOptions& options, CreateReport& report) {
  Problems problems;
  const WalkOptions walk = walkOptionsFor(options);
  problems.largestFile = walk.largestFile;
  const Found found = findInputs(options.inputs, walk, problems);
  NamingOptions naming;
  naming.shortNames = options.dos ? options.shortNames : true;
  naming.everyChange = !options.dos;
  naming.foldDeepFolders = !options.dos;
  naming.pieceBytes = options.dos ? 0 : kMaxMemberBytes;
  const Naming named = nameEntries(found.entries, naming, problems);
  std::size_t members = 0;
  for (const NamedFile& f : named.files) members += f.pieces;
  if (members > kMaxMembers) {
    problems.others.push_back(std::to_string(members) + (members == named.files.size() ? " files" : " members") +
                              " to pack; an archive holds at most " + std::to_string(kMaxMembers) + " members");
  }
  if (!problems.empty()) throw UsageError(problems.message());
  report.leftOut(found.leftOut);
  std::vector<Renamed> made;
  for (const Renamed& r : named.renamed) {
    if (r.made) made.push_back(r);
  }
  report.renamed(made);
  if (named.files.empty()) throw UsageError("nothing to pack; nothing written");

  Collected c;
  c.files.reserve(members);
  for (const NamedFile& f : named.files) {
    addMembers(f, found.entries[f.entry], !options.dos, c.files);
    if (!f.storedPath.empty()) c.folders = true;
  }
  for (const std::string& folder : found.emptyFolders) {
    if (recordable(folder)) c.emptyFolders.push_back(folder);
  }
  c.renamed = named.renamed;
  return c;
}

// The archive's notes in the order given, and each member's stored path and
// notes. Every note is read and checked here, before any member is packed,
// and the problems of all of them are told at once.
void gatherNotes(const CreateOptions& options, const std::vector<InputFile>& files,
                 std::vector<std::vector<std::uint8_t>>& archiveNotes, std::vector<MemberExtras>& extras) {
  std::string problems;
  auto checked = [&](auto&& take) {
    try {
      take();
    } catch (const UsageError& e) {
      problems += (problems.empty() ? "" : "\n") + std::string(e.what());
    }
  };
  for (const NoteSource& n : options.archiveNotes) {
    checked([&] {
      archiveNotes.push_back(n.fromFile ? readNoteFile(n.value, options.rawNotes)
                                        : noteText(std::vector<std::uint8_t>(n.value.begin(), n.value.end()),
                                                   "given with --note", options.rawNotes));
    });
  }
  extras.reserve(files.size());
  // A file in pieces is named by its path at its first piece, which carries
  // the notes.
  for (const InputFile& f : files) {
    extras.push_back({f.storedPath, f.memberName, {}, f.piece && f.pieces == 1 ? "" : f.longPath});
  }
  for (const MemberNoteSource& n : options.memberNotes) {
    checked([&] {
      const std::size_t at = findMember(extras, n.member, "--member-note " + n.member + "=" + n.file);
      extras[at].notes.push_back(readNoteFile(n.file, options.rawNotes));
    });
  }
  if (!problems.empty()) throw UsageError(problems);
}

// Each worker thread's share of the memory for members in flight.
constexpr std::uint64_t kMemoryPerJob = 32u << 20;

// Our records: each member's path and pieces, the sender's defaults and the
// empty folders; none with --dos.
RecordPlan recordsFor(const CreateOptions& options, const Collected& collected) {
  RecordPlan records;
  if (options.dos) return records;
  records.write = true;
  records.members.reserve(collected.files.size());
  for (const InputFile& f : collected.files) {
    MemberFields fields;
    fields.path = f.longPath;
    if (f.pieces > 1) {
      fields.pieces = static_cast<std::uint16_t>(f.pieces);
      fields.joinedSize = f.joinedSize;
    }
    records.members.push_back(std::move(fields));
  }
  if (options.keepFolders) records.archive.keepFolders = true;
  records.archive.defaultFolder = options.defaultDir;
  records.archive.emptyFolders = collected.emptyFolders;
  return records;
}

PackPlan planFor(const CreateOptions& options, std::vector<std::uint8_t> image, const Collected& collected,
                 std::vector<TrailerSpec> trailer) {
  PackPlan plan;
  plan.out = options.out;
  plan.image = std::move(image);
  plan.members.reserve(collected.files.size());
  for (const InputFile& f : collected.files) {
    plan.members.push_back({f.path, f.memberName, f.size, f.piece, f.lastPiece, f.offset});
  }
  plan.trailer = std::move(trailer);
  plan.records = recordsFor(options, collected);
  plan.settings.digests = plan.records.write;
  plan.settings.method = options.method;
  plan.settings.jobs = options.jobs != 0 ? options.jobs : availableProcessors();
  plan.settings.memoryBudget = kMemoryPerJob * plan.settings.jobs;
  plan.settings.best = options.best;
  return plan;
}

// The output file, written as the members are packed.
class OutputSink : public ByteSink {
 public:
  explicit OutputSink(NewFile& file) : file_(file) {}
  void write(const std::uint8_t* bytes, std::size_t count) override { file_.write(bytes, count); }

 private:
  NewFile& file_;
};

// Standard output, for OUT "-": written as the members are packed, as any
// packer writes to a pipe.
class StandardOutputSink : public ByteSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t count) override {
    if (std::fwrite(bytes, 1, count, stdout) != count) throw IoError("cannot write the output");
  }
};

void packMembers(const PackPlan& plan, const std::vector<InputFile>& files, bool executable, CreateReport& report) {
  // Refused before even the temporary file is made.
  checkPlanFits(plan);
  std::uint64_t total = 0;
  for (const InputFile& f : files) total += f.size;
  report.start(files.size(), total);
  const auto packed = [&](std::size_t i, const MemberSpec& m) {
    report.packed(files[i].storedPath + m.name, m.method, m.unpackedSize, m.packed.size());
  };
  const auto working = [&](std::uint64_t bytes) { report.working(bytes); };
  if (plan.out == kStandardOutput) {
    StandardOutputSink sink;
    writePackedFile(plan, sink, packed, working);
    if (std::fflush(stdout) != 0) throw IoError("cannot write the output");
    report.finish();
    return;
  }
  NewFile file(plan.out, executable);
  OutputSink sink(file);
  writePackedFile(plan, sink, packed, working);
  file.commit();
  report.finish();
}

}  // namespace

int runCreate(const CommandLine& line, const StubImages& embedded) {
  const CreateOptions options = createOptionsFrom(line);
  const std::string& out = options.out;
  const bool toStandardOutput = out == kStandardOutput;
  if (!toStandardOutput) {
    checkOutputPath(out);
    checkOutputReplaceable(out, options.force);
  }
  checkMapPath(options);

  std::vector<std::uint8_t> image;
  std::string name;
  if (!options.bare) {
    name = selfNameFor(options.selfName, options.selfNameGiven, out);
    image = chosenStubImage(options.target, options.stub, embedded);
    findStubRecord(image);
  }
  CreateReport report(options.verbose, options.quiet, standardErrorIsTerminal(),
                      toStandardOutput ? std::cerr : std::cout);
  report.image(options.bare, image.size(), stubImageSource(options.target, options.stub, embedded));
  const Collected collected = collectInputs(options, report);
  const std::vector<InputFile>& files = collected.files;
  std::vector<std::vector<std::uint8_t>> archiveNotes;
  std::vector<MemberExtras> extras;
  gatherNotes(options, files, archiveNotes, extras);

  if (!options.bare) stampStub(image, name);
  const PackPlan plan = planFor(options, std::move(image), collected, trailerRecords(archiveNotes, extras));
  if (!options.dos && !options.keepFolders && !options.quiet && (collected.folders || !collected.emptyFolders.empty())) {
    std::cerr << "sfxtool: the folders are stored, but a recipient must give /P to expand into them; "
                 "--keep-folders makes that the default\n";
  }
  packMembers(plan, files, !options.bare, report);
  if (!options.map.empty()) {
    const std::string map = mapText(collected.renamed);
    writeFileAtomically(options.map, std::vector<std::uint8_t>(map.begin(), map.end()), false);
  }
  return 0;
}

}  // namespace sfx::tool
