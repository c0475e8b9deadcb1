// The whole run over an archive of the fuzzer's bytes: header reader,
// resynchronisation, trailer walk, notes, stored paths and every method's
// expansion, in-process against a scratch folder.
//
// The first byte chooses the options (bit 0 /W, bit 1 /P, bit 2 /N, bit 3
// keys that answer yes). With bit 4 set, the second byte plans a fault: call
// number 1 + that byte of the kind that bits 5 to 7 choose fails, as a disk
// would. The rest is the archive. Checks that
// the exit code is one the program can give, that nothing is written outside
// the destination (a sentinel file and folder beside it come out unchanged,
// byte for byte and in their listing), and that no partial file is left.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "control/run.h"
#include "support/fault_injection.h"
#include "platform/posix_platform.h"
#include "platform/posix_text.h"

namespace {

bool isDirectory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr std::uint32_t kImageBytes = 16;
const char kSentinelText[] = "sentinel: must never change\n";

struct Scratch {
  std::string root;
  std::string archive;
  std::string destination;
  std::string keys;
  std::set<std::string> before;  // the scratch folder's listing between runs
};

std::set<std::string> listing(const std::string& dir, const std::string& prefix = "") {
  std::set<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.insert(prefix + name);
    struct stat st;
    std::string full = dir + "/" + name;
    if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const std::string& inner : listing(full, prefix + name + "/")) names.insert(inner);
    }
  }
  ::closedir(d);
  return names;
}

std::string readWhole(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[256];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

void writeWhole(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The platform writes a member to "<target>.<pid>-<n>.partial" before it
// puts it in place. A member may well be named "A..partial" itself: only the
// process id in front tells a leftover apart.
bool isTemporaryName(const std::string& name) {
  const std::string suffix = ".partial";
  const std::string mark = "." + std::to_string(::getpid()) + "-";
  if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::size_t slash = name.rfind('/');
  return name.find(mark, slash == std::string::npos ? 0 : slash) != std::string::npos;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

Scratch& scratch() {
  static Scratch s = [] {
    Scratch made;
    char pattern[] = "/tmp/sfx-run-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    made.root = pattern;
    made.archive = made.root + "/archive.bin";
    made.destination = made.root + "/dest";
    writeWhole(made.root + "/sentinel.txt", kSentinelText, sizeof kSentinelText - 1);
    ::mkdir((made.root + "/guard").c_str(), 0777);
    writeWhole(made.root + "/guard/keep.txt", kSentinelText, sizeof kSentinelText - 1);
    made.keys = made.root + "/keys.txt";
    writeWhole(made.keys, "yyyyyyyy", 8);
    writeWhole(made.archive, "", 0);
    made.before = listing(made.root);
    return made;
  }();
  return s;
}

struct PlannedFault {
  sfx::FaultKind kind;
  int code;
  bool shortWrite;
};

// Bits 5 to 7 of the option byte: which call fails, and how.
constexpr PlannedFault kFaults[8] = {
    {sfx::FaultKind::Read, sfx::dos::kReadFault, false},
    {sfx::FaultKind::Write, sfx::dos::kGeneralFailure, false},
    {sfx::FaultKind::Write, sfx::dos::kWriteFault, true},  // a full disk
    {sfx::FaultKind::Create, sfx::dos::kAccessDenied, false},
    {sfx::FaultKind::Create, sfx::dos::kInvalidDrive, false},
    {sfx::FaultKind::MakeDirectory, sfx::dos::kAccessDenied, false},
    {sfx::FaultKind::SetDateTime, sfx::dos::kAccessDenied, false},
    {sfx::FaultKind::Read, sfx::dos::kGeneralFailure, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Scratch& s = scratch();
  const std::set<std::string>& before = s.before;

  const bool withFault = (data[0] & 0x10) != 0;
  const std::size_t archiveStart = withFault ? 2 : 1;
  if (size < archiveStart) return 0;
  std::vector<std::uint8_t> file(kImageBytes, 'I');
  file.insert(file.end(), data + archiveStart, data + size);
  writeWhole(s.archive, file.data(), file.size());

  // The command tail as the program builds it from its arguments.
  std::vector<const char*> arguments;
  if (data[0] & 1) arguments.push_back("/W");
  if (data[0] & 2) arguments.push_back("/P");
  if (data[0] & 4) arguments.push_back("/N");
  arguments.push_back(s.destination.c_str());
  char tail[8192];
  if (!sfx::posix::joinArguments(static_cast<int>(arguments.size()), arguments.data(), isDirectory, tail, sizeof tail)) {
    std::abort();
  }

  const int keys = ::open(s.keys.c_str(), O_RDONLY);
  const int sink = ::open("/dev/null", O_WRONLY);
  sfx::PosixPlatformOptions options;
  options.consoleIn = (data[0] & 8) ? keys : sink;  // a closed-off input answers no
  options.consoleOut = sink;
  options.ownPath = s.archive.c_str();
  int code;
  {
    sfx::PosixPlatform platform(options);
    sfx::FaultInjectingPlatform faulty(platform);
    if (withFault) {
      const PlannedFault& fault = kFaults[data[0] >> 5];
      faulty.failNth(fault.kind, 1u + data[1], fault.code, fault.shortWrite);
    }
    code = sfx::startUp(faulty, tail, {kImageBytes, "FUZZ.EXE"});
  }
  ::close(keys);
  ::close(sink);

  if (code != 0 && code != 1 && code != 2 && code != 7) std::abort();
  // Everything the run made is inside the destination.
  std::set<std::string> after = listing(s.root);
  for (const std::string& name : after) {
    if (before.count(name) == 0 && name != "dest" && name.rfind("dest/", 0) != 0) {
      std::fprintf(stderr, "written outside the destination: %s\n", name.c_str());
      std::abort();
    }
    if (isTemporaryName(name)) {
      std::fprintf(stderr, "partial file left behind: %s\n", name.c_str());
      std::abort();
    }
  }
  for (const std::string& name : before) {
    if (after.count(name) == 0) std::abort();
  }
  if (readWhole(s.root + "/sentinel.txt") != kSentinelText) std::abort();
  if (readWhole(s.root + "/guard/keep.txt") != kSentinelText) std::abort();
  ::nftw(s.destination.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  return 0;
}
