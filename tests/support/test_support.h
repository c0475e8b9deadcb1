// Helpers shared by the test suites: temporary folders, running programs,
// files, and self-extracting files built from the real self-extractor.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace sfx::test {

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + rel.
  std::string operator/(const std::string& rel) const;

 private:
  std::string path_;
};

struct ProcessResult {
  int exitCode;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

// Runs the program argv[0] with the arguments argv, in folder `cwd`, feeding
// `input` on its standard input and capturing its standard output and error.
// Standard input ends after `input`; with `closeStdin` the program finds it at
// its end from the start whatever `input` holds. A process that is still
// running after 60 s is killed (exit code 128 + 9).
// `inChild`, when given, runs in the child just before the program starts,
// with the three streams in place (to close one, or set a limit); it may
// make only async-signal-safe calls.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& input = "", bool closeStdin = false,
                         void (*inChild)() = nullptr);

// The programs under test and the way to run them. By default the programs
// of this build, run as they are. The environment may name others, so that
// the same tests run the Windows programs under wine:
//   SFX_TEST_SFX      the self-extractor image to build files from
//   SFX_TEST_SFXTOOL  the companion tool
//   SFX_TEST_RUNNER   a program that runs them (wine's loader); unset for none
//   SFX_TEST_SYSTEM   "windows" when they are Windows programs
std::string sfxImage();
std::string sfxtoolProgram();
bool programsAreWindows();

// Runs a program under test, as runProcess does, through the runner if any.
ProcessResult runProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::string& input = "", bool closeStdin = false);

// How a program under test names the file at `path` of this system: as it
// is, or for a Windows program under wine on the drive that maps this
// system's root ("/tmp/x" is "Z:\tmp\x").
std::string programPath(const std::string& path);

// A program's message about this system's paths, with a Windows program's
// '\\' separators read as '/', so that one expectation serves both.
std::string withSlashes(const std::string& message);

// The content of `path`; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Creates or replaces `path` with `bytes`; throws when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

std::vector<std::uint8_t> bytesOf(const std::string& s);
std::string stringOf(const std::vector<std::uint8_t>& bytes);

// Writes a self-extracting file at `path`: the real self-extractor image
// (SFX_BIN) with its two fields filled in and `archive` behind it, mode 0755.
// Returns `path`.
std::string writeSelfExtractor(const std::string& path, const std::vector<std::uint8_t>& archive,
                               const std::string& selfName = "TEST.EXE");

// Every regular file below `dir`, by its path relative to `dir` ("SUB/A.TXT"),
// with its content. Folders appear only through the files in them.
std::map<std::string, std::string> listTree(const std::string& dir);

// The modification time of `path`; throws when it cannot be read.
std::time_t modificationTime(const std::string& path);

}  // namespace sfx::test
