// Pieces shared by the end-to-end tests of sfxtool: a folder to work in,
// files and folders made in it, and the tool run there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <span>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sfx::test {

class ToolWorkspace {
 public:
  // Makes `rel` and every folder above it.
  void folder(const std::string& rel) const {
    for (std::size_t end = rel.find('/');; end = rel.find('/', end + 1)) {
      ::mkdir((dir_ / rel.substr(0, end)).c_str(), 0755);
      if (end == std::string::npos) break;
    }
  }
  // Writes `rel` with `content`, making its folders first.
  void file(const std::string& rel, const std::string& content) const {
    const std::size_t slash = rel.rfind('/');
    if (slash != std::string::npos) folder(rel.substr(0, slash));
    writeFile(dir_ / rel, content);
  }
  // sfxtool with `args`, run in the workspace; standard input holds `input`
  // and then ends.
  ProcessResult tool(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), sfxtoolProgram());
    return runProgram(args, dir_.path(), input, input.empty());
  }
  std::string operator/(const std::string& rel) const { return dir_ / rel; }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// One case of a table: the arguments and everything the tool is to give back.
struct ToolCase {
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::string err;
};

// The arguments as one line, for failure messages.
inline std::string shown(const std::vector<std::string>& args) {
  std::string line = "sfxtool";
  for (const std::string& a : args) line += " " + a;
  return line;
}

// Runs every case of a table in `w`, in order, and checks all it gives back.
inline void expectToolCases(const ToolWorkspace& w, std::span<const ToolCase> cases) {
  for (const ToolCase& c : cases) {
    const ProcessResult r = w.tool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << shown(c.args);
    EXPECT_EQ(r.out, c.out) << shown(c.args);
    EXPECT_EQ(r.err, c.err) << shown(c.args);
  }
}

}  // namespace sfx::test
