// sfxtool create OUT INPUT...: the options are in create_args.cpp.
#include <optional>
#include <string>
#include <vector>

#include "control/crc16.h"
#include "platform/host_files.h"
#include "tool/cli/create_args.h"
#include "tool/cli/create_command.h"
#include "tool/cli/self_name.h"
#include "tool/create/archive_writer.h"
#include "tool/create/dos_time.h"
#include "tool/create/inputs.h"
#include "tool/create/naming.h"
#include "tool/create/notes.h"
#include "tool/create/output_path.h"
#include "tool/create/report.h"
#include "tool/create/stub_image.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "tool/errors.h"

namespace sfx::tool {

namespace {

// memberIndex FFFFh means "no record" to the reader, so an archive can number
// at most 65,534 members.
constexpr std::size_t kMaxMembers = 0xFFFE;

struct InputFile {
  std::string path;
  std::string storedPath;  // "SUB\DEEPER\" with --paths, else ""
  std::string memberName;
};

WalkOptions walkOptionsFor(const CreateOptions& options) {
  WalkOptions walk;
  walk.paths = options.paths;
  walk.followSymlinks = options.followSymlinks;
  walk.excludes = options.excludes;
  // A folder given may well hold the file being made, from an earlier run:
  // it is never packed into itself.
  for (const std::string& output : {options.out, options.map}) {
    if (output.empty()) continue;
    if (const std::optional<FileIdentity> id = fileIdentity(output)) walk.skip.push_back(*id);
  }
  return walk;
}

struct Collected {
  std::vector<InputFile> files;
  std::vector<Renamed> renamed;  // the short names made
};

// The files to store, in order, each with its stored path and name. Every
// name, stored path and size is checked here, before anything is read or
// written, and every problem is told at once.
Collected collectInputs(const CreateOptions& options, CreateReport& report) {
  Problems problems;
  const Found found = findInputs(options.inputs, walkOptionsFor(options), problems);
  const Naming naming = nameEntries(found.entries, options.shortNames, problems);
  if (naming.files.size() > kMaxMembers) {
    problems.others.push_back(std::to_string(naming.files.size()) + " files to pack; an archive holds at most " +
                              std::to_string(kMaxMembers) + " members");
  }
  if (!problems.empty()) throw UsageError(problems.message());
  report.leftOut(found.leftOut);
  report.renamed(naming.renamed);
  if (naming.files.empty()) throw UsageError("nothing to pack; nothing written");

  Collected c;
  c.files.reserve(naming.files.size());
  for (const NamedFile& f : naming.files) c.files.push_back({found.entries[f.entry].path, f.storedPath, f.memberName});
  c.renamed = naming.renamed;
  return c;
}

// The archive's notes in the order given, and each member's stored path and
// notes. Every note is read and checked here, before any member is packed.
void gatherNotes(const CreateOptions& options, const std::vector<InputFile>& files,
                 std::vector<std::vector<std::uint8_t>>& archiveNotes, std::vector<MemberExtras>& extras) {
  for (const NoteSource& n : options.archiveNotes) {
    archiveNotes.push_back(n.fromFile ? readNoteFile(n.value, options.rawNotes)
                                      : noteText(std::vector<std::uint8_t>(n.value.begin(), n.value.end()),
                                                 "given with --note", options.rawNotes));
  }
  extras.reserve(files.size());
  for (const InputFile& f : files) extras.push_back({f.storedPath, f.memberName, {}});
  for (const MemberNoteSource& n : options.memberNotes) {
    const std::size_t at = findMember(extras, n.member, "--member-note " + n.member + "=" + n.file);
    extras[at].notes.push_back(readNoteFile(n.file, options.rawNotes));
  }
}

std::vector<std::uint8_t> encodeWith(std::uint8_t method, const std::vector<std::uint8_t>& data) {
  return method == 10 ? encodeMethod10(data.data(), data.size()) : encodeMethod11(data.data(), data.size());
}

// Fills in the method and packed data of `m` from its unpacked `data`.
void pack(MemberSpec& m, const std::vector<std::uint8_t>& data, MethodChoice choice, const std::string& path) {
  m.method = 2;
  m.packed = data;
  if (choice == MethodChoice::Stored) return;
  if (choice != MethodChoice::Auto) {
    const std::uint8_t method = choice == MethodChoice::Method10 ? 10 : 11;
    try {
      m.packed = encodeWith(method, data);
    } catch (const std::exception& e) {
      throw UsageError("cannot pack " + path + " with method " + std::to_string(method) + ": " + e.what());
    }
    m.method = method;
    return;
  }
  for (std::uint8_t method : {std::uint8_t{10}, std::uint8_t{11}}) {
    try {
      std::vector<std::uint8_t> packed = encodeWith(method, data);
      if (packed.size() < m.packed.size()) {
        m.packed = std::move(packed);
        m.method = method;
      }
    } catch (const std::exception&) {
      // An encoder this build lacks is simply not a candidate.
    }
  }
}

MemberSpec readMember(const InputFile& f, MethodChoice choice) {
  const std::time_t mtime = fileModificationTime(f.path);
  std::vector<std::uint8_t> data = readWholeFile(f.path);
  // The file may have grown since its size was checked.
  if (data.size() > kMaxMemberBytes) {
    throw UsageError("cannot store " + f.path + ": it holds more than the 30081023 bytes a member can hold");
  }
  const DosDateTime dos = toDosDateTime(mtime);
  MemberSpec m;
  m.name = f.memberName;
  m.date = dos.date;
  m.time = dos.time;
  m.crc = crc16Update(0, data.size(), data.data());
  m.unpackedSize = static_cast<std::uint32_t>(data.size());
  pack(m, data, choice, f.path);
  return m;
}

std::vector<MemberSpec> packMembers(const std::vector<InputFile>& files, MethodChoice choice,
                                    CreateReport& report) {
  std::uint64_t total = 0;
  for (const InputFile& f : files) total += fileSize(f.path);
  report.start(files.size(), total);
  std::vector<MemberSpec> members;
  members.reserve(files.size());
  for (const InputFile& f : files) {
    members.push_back(readMember(f, choice));
    const MemberSpec& m = members.back();
    report.packed(f.storedPath + m.name, m.method, m.unpackedSize, m.packed.size());
  }
  report.finish();
  return members;
}

}  // namespace

int runCreate(const CommandLine& line, const StubImages& embedded) {
  const CreateOptions options = createOptionsFrom(line);
  const std::string& out = options.out;
  checkOutputPath(out);

  std::vector<std::uint8_t> image;
  std::string name;
  if (!options.bare) {
    name = selfNameFor(options.selfName, options.selfNameGiven, out);
    image = chosenStubImage(options.target, options.stub, embedded);
    findStubRecord(image);
  }
  CreateReport report(options.verbose, options.quiet, standardErrorIsTerminal());
  report.image(options.bare, image.size(), stubImageSource(options.target, options.stub, embedded));
  const Collected collected = collectInputs(options, report);
  const std::vector<InputFile>& files = collected.files;
  std::vector<std::vector<std::uint8_t>> archiveNotes;
  std::vector<MemberExtras> extras;
  gatherNotes(options, files, archiveNotes, extras);

  const std::vector<MemberSpec> members = packMembers(files, options.method, report);
  std::vector<std::uint8_t> archive = writeArchive(members, trailerRecords(archiveNotes, extras));

  if (options.bare) {
    writeFileAtomically(out, archive, false);
  } else {
    writeFileAtomically(out, joinStub(std::move(image), archive, name), true);
  }
  if (!options.map.empty()) {
    const std::string map = mapText(collected.renamed);
    writeFileAtomically(options.map, std::vector<std::uint8_t>(map.begin(), map.end()), false);
  }
  return 0;
}

}  // namespace sfx::tool
