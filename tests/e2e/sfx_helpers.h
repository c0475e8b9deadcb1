// Shared pieces of the self-extractor's end-to-end tests: building a real
// self-extracting file in a temporary folder and running it as a process.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool/create/archive_writer.h"

namespace sfx::test {

inline const std::string kEmptyBar = std::string(" ") + std::string(10, '\xB0') + std::string(10, '\b');

// The console line of a member that expands well.
inline std::string goodLine(const std::string& path) {
  return "Expanding " + path + kEmptyBar + std::string(10, '\xDB') + std::string(10, '\b') +
         "Finished. \r\n";
}

// The console line of a member whose CRC does not match, with `cells` of
// the bar drawn.
inline std::string damagedLine(const std::string& path, int cells) {
  return "Expanding " + path + kEmptyBar + std::string(static_cast<std::size_t>(cells), '\xDB') +
         std::string(static_cast<std::size_t>(cells), '\b') + "CRC mismatch, file damaged.\r\n";
}

inline std::vector<std::uint8_t> bytesOfText(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A temporary folder holding one self-extracting file, named `selfName`.
class SfxFixture {
 public:
  explicit SfxFixture(const std::vector<std::uint8_t>& archive, const std::string& selfName = "TEST.EXE") {
    exe_ = writeSelfExtractor(dir_ / selfName, archive, selfName);
  }
  // Runs it in the folder with `arguments`, keys on standard input.
  ProcessResult run(const std::vector<std::string>& arguments, const std::string& keys = "",
                    bool closeStdin = false) const {
    std::vector<std::string> argv{exe_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, dir_.path(), keys, closeStdin);
  }
  std::string operator/(const std::string& relative) const { return dir_ / relative; }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string exe_;
};

}  // namespace sfx::test
