// sfxtool list and test over a file of the fuzzer's bytes, in-process: the
// locator (bare archive, MS-DOS executable, our own image), the catalog read
// by the program's run and the records behind it, the table and JSON
// renderings, and the test command's run of the program, both runs with
// every output dropped.
//
// Checks: only the tool's two kinds of failure are thrown (anything else is
// a fault and ends the target), the test's exit code is one the tool gives,
// and neither writes anything: the current folder, where their runs would
// put the members, keeps its listing.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "platform/posix_platform.h"
#include "tool/errors.h"
#include "tool/inspect/catalog.h"
#include "tool/inspect/input_file.h"
#include "tool/cli/inspect_options.h"
#include "tool/cli/test_command.h"
#include "tool/inspect/listing.h"
#include "tool/inspect/locate.h"

namespace {

struct Scratch {
  std::string file;
  int sink;
};

std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

Scratch& scratch() {
  static Scratch s = [] {
    Scratch made;
    char pattern[] = "/tmp/sfx-tool-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    made.file = std::string(pattern) + "/input.exe";
    made.sink = ::open("/dev/null", O_WRONLY);
    return made;
  }();
  return s;
}

void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// What `sfxtool list` does, with the readers' warnings sent nowhere.
void list(const Scratch& s) {
  sfx::PosixPlatformOptions options;
  options.consoleOut = s.sink;
  options.consoleIn = s.sink;
  sfx::PosixPlatform platform(options);
  const sfx::tool::LocatedArchive where = sfx::tool::locateArchive(platform, s.file);
  const sfx::tool::Catalog catalog = sfx::tool::readCatalog(platform, s.file, where);
  platform.flushConsole();
  std::size_t total = sfx::tool::renderTable(catalog).size();
  total += sfx::tool::renderJson(catalog, where, s.file).size();
  for (const std::string& line : sfx::tool::catalogWarnings(catalog)) total += line.size();
  // And as list writes it, while the walk goes.
  for (const sfx::tool::ListingFormat format : {sfx::tool::ListingFormat::Table, sfx::tool::ListingFormat::Json}) {
    std::ostringstream out;
    const std::unique_ptr<sfx::tool::CatalogSink> writer =
        sfx::tool::listingWriter(format, out, where, s.file, [&total](const std::string& line) { total += line.size(); });
    sfx::tool::walkCatalog(platform, s.file, where, *writer);
    total += out.str().size();
  }
  if (total == 0) std::abort();  // a listing always says something
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  writeInput(s.file, data, size);
  const std::set<std::string> before = listing(".");

  try {
    list(s);
  } catch (const sfx::tool::UsageError&) {
  } catch (const sfx::tool::IoError&) {
  }

  // The test command prints its report on std::cout and the damage it
  // finds on std::cerr; keep both out of the log.
  std::ostringstream report;
  std::streambuf* const saved = std::cout.rdbuf(report.rdbuf());
  std::streambuf* const savedErr = std::cerr.rdbuf(report.rdbuf());
  int code = 0;
  try {
    code = sfx::tool::runTest(sfx::tool::parseCommandLine({s.file}, sfx::tool::testOptionSpecs(), "test"));
  } catch (const sfx::tool::UsageError&) {
    code = sfx::tool::kExitUsage;
  } catch (const sfx::tool::IoError&) {
    code = sfx::tool::kExitIo;
  } catch (...) {
    std::cout.rdbuf(saved);
    std::cerr.rdbuf(savedErr);
    throw;
  }
  std::cout.rdbuf(saved);
  std::cerr.rdbuf(savedErr);
  if (code != 0 && code != 1 && code != 2 && code != 7) {
    std::fprintf(stderr, "sfxtool test gave exit code %d\n", code);
    std::abort();
  }
  if (listing(".") != before) {
    std::fprintf(stderr, "sfxtool list or test wrote into its folder\n");
    std::abort();
  }
  return 0;
}
