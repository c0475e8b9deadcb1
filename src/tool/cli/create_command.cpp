// sfxtool create OUT INPUT... [--name NAME.EXE] [--bare] [--stub FILE] [--method 2|10|11|auto]
//                [--paths] [--note TEXT] [--note-file FILE] [--member-note NAME=FILE] [-v]
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/layout.h"
#include "control/crc16.h"
#include "tool/create/archive_writer.h"
#include "tool/cli/create_args.h"
#include "tool/cli/create_command.h"
#include "tool/cli/self_name.h"
#include "tool/create/notes.h"
#include "tool/create/options.h"
#include "tool/create/paths.h"
#include "tool/create/dos_time.h"
#include "tool/encoders/method10_encoder.h"
#include "tool/encoders/method11_encoder.h"
#include "tool/errors.h"
#include "platform/host_files.h"
#include "tool/create/names.h"
#include "tool/create/stub_image.h"

namespace sfx::tool {

namespace {

enum class MethodChoice { Stored, Method10, Method11, Auto };

// memberIndex FFFFh means "no record" to the reader, so an archive can number
// at most 65,534 members.
constexpr std::size_t kMaxMembers = 0xFFFE;

struct InputFile {
  std::string path;
  std::string storedPath;  // "SUB\DEEPER\" with --paths, else ""
  std::string memberName;
};

MethodChoice parseMethod(const std::string& text) {
  // By default each member gets whichever of the three methods packs it
  // smallest.
  if (text.empty() || text == "auto") return MethodChoice::Auto;
  if (text == "2") return MethodChoice::Stored;
  if (text == "10") return MethodChoice::Method10;
  if (text == "11") return MethodChoice::Method11;
  throw UsageError("--method takes 2, 10, 11 or auto, not " + text);
}

// The files to store, with what has been seen of them so far: each stored
// path and name goes to the file that claimed it first.
struct Collected {
  std::vector<InputFile> files;
  std::map<std::string, std::string> seen;
};

void addInput(const std::string& path, const std::string& storedPath, const std::string& fileName,
              Collected& c) {
  InputFile f{path, storedPath, memberNameFor(fileName, path)};
  auto [it, fresh] = c.seen.emplace(f.storedPath + f.memberName, path);
  if (!fresh) {
    throw UsageError("both " + it->second + " and " + path + " would be stored as member " + f.storedPath +
                     f.memberName);
  }
  const std::uint64_t size = fileSize(path);
  if (size > kMaxUnpackedSize) {
    throw UsageError("cannot store " + path + ": it holds " + std::to_string(size) +
                     " bytes, more than the 30081023 a member can hold");
  }
  c.files.push_back(f);
}

// With --paths a member may not have the name of a stored folder beside it:
// the self-extractor could then make only one of the two.
void refuseFolderClashes(const Collected& c) {
  std::set<std::string> folders;
  for (const InputFile& f : c.files) {
    for (std::size_t end = f.storedPath.find('\\'); end != std::string::npos;
         end = f.storedPath.find('\\', end + 1)) {
      folders.insert(f.storedPath.substr(0, end));
    }
  }
  for (const InputFile& f : c.files) {
    if (folders.count(f.storedPath + f.memberName) != 0) {
      throw UsageError("cannot store " + f.path + " as member " + f.storedPath + f.memberName +
                       ": a folder of that name is stored beside it");
    }
  }
}

// The files to store, in order: each INPUT file, and the regular files of
// each INPUT folder sorted by name; with `paths`, also the files of its
// subfolders at any depth, in the order of listFilesBelow. Every name, stored
// path and size is checked here, before anything is read or written.
std::vector<InputFile> collectInputs(const std::vector<std::string>& inputs, bool paths) {
  Collected c;
  for (const std::string& input : inputs) {
    switch (pathKind(input)) {
      case PathKind::Missing:
        throw UsageError("cannot find " + input);
      case PathKind::Other:
        throw UsageError(input + " is neither a file nor a folder");
      case PathKind::Regular:
        addInput(input, "", baseName(input), c);
        break;
      case PathKind::Directory:
        if (paths) {
          for (const TreeFile& t : listFilesBelow(input)) {
            addInput(t.path, storedPathFor(t.folders, t.path), t.name, c);
          }
        } else {
          for (const std::string& name : listFolder(input).files) addInput(joinPath(input, name), "", name, c);
        }
        break;
    }
  }
  if (c.files.size() > kMaxMembers) throw UsageError("an archive holds at most 65534 members");
  refuseFolderClashes(c);
  return c.files;
}

// The archive's notes in the order given, and each member's stored path and
// notes. Every note is read and checked here, before any member is packed.
void gatherNotes(const CreateOptions& options, const std::vector<InputFile>& files,
                 std::vector<std::vector<std::uint8_t>>& archiveNotes, std::vector<MemberExtras>& extras) {
  for (const NoteSource& n : options.archiveNotes) {
    archiveNotes.push_back(n.fromFile ? readNoteFile(n.value)
                                      : noteText(std::vector<std::uint8_t>(n.value.begin(), n.value.end()),
                                                 "given with --note"));
  }
  extras.reserve(files.size());
  for (const InputFile& f : files) extras.push_back({f.storedPath, f.memberName, {}});
  for (const MemberNoteSource& n : options.memberNotes) {
    const std::size_t at = findMember(extras, n.member, "--member-note " + n.member + "=" + n.file);
    extras[at].notes.push_back(readNoteFile(n.file));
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
  if (data.size() > kMaxUnpackedSize) {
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

}  // namespace

int runCreate(const std::vector<std::string>& args, std::span<const std::uint8_t> embeddedStub) {
  CreateOptions options;
  const ParsedArgs parsed = parseArgs(takeCreateOptions(args, options), OptionSet{true, true, true, true});
  if (parsed.operands.size() < 2) throw UsageError("create needs OUT and at least one INPUT (see sfxtool --help)");
  const std::string& out = parsed.operands[0];
  const MethodChoice choice = parseMethod(parsed.method);
  const std::vector<std::string> inputs(parsed.operands.begin() + 1, parsed.operands.end());

  std::vector<std::uint8_t> image;
  std::string name;
  if (!parsed.bare) {
    name = selfNameFor(parsed, out);
    image = loadStubImage(parsed.stub, embeddedStub);
    findStubRecord(image);
  }
  if (options.verbose) {
    if (parsed.bare) {
      std::cout << "image: none (--bare)\n";
    } else {
      const std::string source = !parsed.stub.empty()   ? "from " + parsed.stub
                                 : !embeddedStub.empty() ? std::string("built in")
                                                         : std::string("from the sfx beside this program");
      std::cout << "image: " << image.size() << " bytes, " << source << "\n";
    }
  }
  const std::vector<InputFile> files = collectInputs(inputs, options.paths);
  std::vector<std::vector<std::uint8_t>> archiveNotes;
  std::vector<MemberExtras> extras;
  gatherNotes(options, files, archiveNotes, extras);

  std::vector<MemberSpec> members;
  members.reserve(files.size());
  for (const InputFile& f : files) members.push_back(readMember(f, choice));
  std::vector<std::uint8_t> archive = writeArchive(members, trailerRecords(archiveNotes, extras));

  if (parsed.bare) {
    writeFileAtomically(out, archive, false);
  } else {
    writeFileAtomically(out, joinStub(std::move(image), archive, name), true);
  }
  return 0;
}

}  // namespace sfx::tool
