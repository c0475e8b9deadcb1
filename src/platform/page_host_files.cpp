// The tool's host services in a web page, which has no file system: the
// page's one file reaches the engine through its platform (page_bridge.h),
// and nothing of the host can be looked at, read or written. Code that asks
// is told so.
#include "platform/host_files.h"

#include "platform/dos_date_time.h"

namespace sfx {

namespace {

[[noreturn]] void noFiles(const std::string& path) {
  throw HostError("cannot reach " + path + ": a web page has no file system");
}

}  // namespace

PathKind pathKind(const std::string&) { return PathKind::Missing; }
PathKind entryKind(const std::string&) { return PathKind::Missing; }
std::uint64_t fileSize(const std::string& path) { noFiles(path); }
std::time_t fileModificationTime(const std::string& path) { noFiles(path); }
std::vector<std::uint8_t> readWholeFile(const std::string& path) { noFiles(path); }
FileContent readFileUpTo(const std::string& path, std::size_t) { noFiles(path); }
FileContent readFileRange(const std::string& path, std::uint64_t, std::size_t) { noFiles(path); }
struct NewFile::State {};
NewFile::NewFile(const std::string& path, bool) { noFiles(path); }
NewFile::~NewFile() = default;
void NewFile::write(const std::uint8_t*, std::size_t) {}
void NewFile::commit() {}

void writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>&, bool) { noFiles(path); }
FolderListing listFolder(const std::string& dir) { noFiles(dir); }
std::optional<FileIdentity> fileIdentity(const std::string&) { return std::nullopt; }
bool standardErrorIsTerminal() { return false; }
unsigned availableProcessors() { return 1; }
bool localTimeOf(std::time_t, std::tm&) { return false; }
// A page has no time zone to ask.
bool localDosMoment(std::uint16_t, std::uint16_t, std::int64_t&) { return false; }
std::string refusedNameReason(const std::string&) { return {}; }
std::vector<std::string> programArguments(int, char**) { return {}; }
const char* hostSystem() { return "web"; }
std::string ownExecutablePath() { noFiles("the program's own file"); }

}  // namespace sfx
