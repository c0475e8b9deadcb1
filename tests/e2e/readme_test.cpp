// The README's examples of sfxtool, run as they stand on the files that
// scripts/make_examples.sh makes, with the output compared line for line;
// and its table of exit codes, row by row, against the tool, its help and
// its manual page.
#include <gtest/gtest.h>

#include <sstream>

#include "e2e/tool_helpers.h"
#include "tool/cli/tool_cli.h"

namespace sfx::test {
namespace {

const std::string kReadme = SFX_SOURCE_DIR "/README.md";

ProcessResult shell(const std::string& command, const std::string& cwd) {
  return runProcess({"/bin/sh", "-c", command}, cwd, "", true);
}

// The command with "sfxtool" at its start turned into the program under
// test, its standard error joined to its output as a terminal shows both.
ProcessResult runExample(const std::string& command, const std::string& cwd) {
  return shell("'" SFXTOOL_BIN "'" + command.substr(std::string("sfxtool").size()) + " 2>&1", cwd);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The examples folder, made once for every test here.
class Examples {
 public:
  Examples() {
    const ProcessResult made =
        shell("bash '" SFX_SOURCE_DIR "/scripts/make_examples.sh' '" SFXTOOL_BIN "' '" + dir_ / "examples" + "'",
              dir_.path());
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
  }
  std::string path() const { return dir_ / "examples"; }

 private:
  TempDir dir_;
};

struct Example {
  std::size_t line;     // in the README, from 1
  std::string command;  // behind "$ "
  std::string output;   // the lines shown under it, up to the next command
};

// The examples of the sections on sfxtool and on the program image: every
// indented "$ " line and the indented lines under it, blank lines among
// them, trailing ones dropped.
std::vector<Example> examplesOf(const std::vector<std::string>& lines) {
  std::vector<Example> found;
  bool inToolSections = false;
  Example* open = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("## ", 0) == 0) {
      inToolSections = line.find("sfxtool") != std::string::npos || line == "## The program image";
      open = nullptr;
      continue;
    }
    if (!inToolSections) continue;
    if (line.rfind("    $ ", 0) == 0) {
      found.push_back({i + 1, line.substr(6), ""});
      open = &found.back();
    } else if (open != nullptr && (line.empty() || line.rfind("    ", 0) == 0)) {
      open->output += (line.empty() ? "" : line.substr(4)) + "\n";
    } else {
      open = nullptr;
    }
  }
  for (Example& e : found) {
    while (e.output.size() >= 2 && e.output.compare(e.output.size() - 2, 2, "\n\n") == 0) e.output.pop_back();
  }
  return found;
}

// `output` with the size in a line "image: 62680 bytes, built in" written
// as N, as the README shows it: the size changes with every change of the
// program, and the build and a test of its own tell it.
std::string withImageSizeAsN(std::string text) {
  const std::string head = "image: ";
  for (std::size_t start = 0; start < text.size();) {
    if (text.compare(start, head.size(), head) == 0) {
      const std::size_t digits = start + head.size();
      const std::size_t end = text.find_first_not_of("0123456789", digits);
      if (end != std::string::npos && end > digits && text.compare(end, 6, " bytes") == 0) {
        text.replace(digits, end - digits, "N");
      }
    }
    const std::size_t next = text.find('\n', start);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  return text;
}

TEST(Readme, EveryExampleGivesTheOutputShown) {
  const Examples examples;
  const std::vector<Example> found = examplesOf(linesOf(readFile(kReadme)));
  ASSERT_GE(found.size(), 10u);
  int lastExitCode = -1;
  for (const Example& e : found) {
    SCOPED_TRACE("README.md:" + std::to_string(e.line) + ": $ " + e.command);
    if (e.command == "echo $?") {
      EXPECT_EQ(std::to_string(lastExitCode) + "\n", e.output);
      continue;
    }
    ASSERT_EQ(e.command.rfind("sfxtool ", 0), 0u) << "an example that is not of sfxtool";
    const ProcessResult r = runExample(e.command, examples.path());
    lastExitCode = r.exitCode;
    EXPECT_EQ(withImageSizeAsN(r.out), e.output);
  }
}

TEST(Readme, EachRowOfTheExitCodeTableIsWhatTheToolGives) {
  const Examples examples;
  std::vector<int> codes;
  for (const std::string& line : linesOf(readFile(kReadme))) {
    // | CODE | MEANING | `COMMAND` |
    if (line.size() < 4 || line[0] != '|' || line[2] < '0' || line[2] > '9') continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      while (!cell.empty() && cell.front() == ' ') cell.erase(cell.begin());
      while (!cell.empty() && cell.back() == ' ') cell.pop_back();
      cells.push_back(cell);
    }
    ASSERT_GE(cells.size(), 3u) << line;
    const int code = std::stoi(cells[0]);
    codes.push_back(code);
    SCOPED_TRACE("exit code " + cells[0]);
    bool known = false;
    for (const tool::ExitCodeMeaning& m : tool::exitCodeMeanings()) {
      if (m.code != code) continue;
      known = true;
      EXPECT_EQ(cells[1], m.meaning);
    }
    EXPECT_TRUE(known);
    ASSERT_GE(cells[2].size(), 2u);
    const std::string command = cells[2].substr(1, cells[2].size() - 2);  // inside the backquotes
    EXPECT_EQ(runExample(command, examples.path()).exitCode, code) << command;
  }
  std::vector<int> expected;
  for (const tool::ExitCodeMeaning& m : tool::exitCodeMeanings()) expected.push_back(m.code);
  EXPECT_EQ(codes, expected);
}

// `text` with every run of blanks and line ends made one blank.
std::string collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

TEST(Readme, TheHelpAndTheManualPageSayTheSameOfTheExitCodes) {
  const std::string help = collapsed(tool::usageText());
  const ProcessResult man = shell("LANG=C MANWIDTH=100 man -l '" SFX_SOURCE_DIR "/man/sfxtool.1'", "/");
  ASSERT_EQ(man.exitCode, 0) << man.err;
  const std::string page = collapsed(man.out);
  for (const tool::ExitCodeMeaning& m : tool::exitCodeMeanings()) {
    EXPECT_NE(help.find(std::to_string(m.code) + " " + m.meaning), std::string::npos) << m.code;
    EXPECT_NE(page.find(std::to_string(m.code) + " " + m.meaning), std::string::npos) << m.code;
  }
}

}  // namespace
}  // namespace sfx::test
