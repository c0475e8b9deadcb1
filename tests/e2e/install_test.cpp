// cmake --install puts the two programs and their manual pages under a
// prefix of the user's choice; the pages are read as man shows them, and
// agree with the programs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "e2e/tool_helpers.h"
#include "tool/cli/create_args.h"
#include "tool/cli/inspect_options.h"

namespace sfx::test {
namespace {

ProcessResult shell(const std::string& command, const std::string& cwd) {
  return runProcess({"/bin/sh", "-c", command}, cwd);
}

bool isExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// "-d, --dir DIR", as a manual page shows an option.
std::string label(const tool::OptionSpec& o) {
  std::string text = o.shortName != '\0' ? std::string("-") + o.shortName + ", " : "";
  text += std::string("--") + o.longName;
  if (o.valueName != nullptr) text += std::string(" ") + o.valueName;
  return text;
}

TEST(Install, ProgramsAndManualPagesUnderThePrefixChosen) {
  TempDir prefix;
  const ProcessResult install =
      shell("cmake --install '" SFX_BUILD_DIR "' --prefix '" + prefix.path() + "'", prefix.path());
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  EXPECT_TRUE(isExecutable(prefix / "bin/sfx"));
  EXPECT_TRUE(isExecutable(prefix / "bin/sfxtool"));

  // The installed tool carries its image: what it makes runs.
  ToolWorkspace w;
  w.file("in/a.txt", "installed");
  const ProcessResult made = runProcess({prefix / "bin/sfxtool", "create", "A.EXE", "in"}, w.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ::chmod((w / "A.EXE").c_str(), 0755);
  EXPECT_EQ(runProcess({w / "A.EXE", "/W", "out"}, w.path()).exitCode, 0);
  EXPECT_EQ(readFile(w / "out/a.txt"), "installed");
  EXPECT_EQ(runProcess({prefix / "bin/sfxtool", "--version"}, w.path()).out, std::string("sfxtool ") + SFX_VERSION + "\n");

  // man reads both pages without a warning.
  std::map<std::string, std::string> shown;
  for (const char* page : {"sfx", "sfxtool"}) {
    const std::string path = prefix / (std::string("share/man/man1/") + page + ".1");
    ASSERT_TRUE(fileExists(path)) << path;
    const ProcessResult r = shell("LANG=C MANWIDTH=100 man --warnings -l '" + path + "'", prefix.path());
    EXPECT_EQ(r.exitCode, 0) << page << r.err;
    EXPECT_EQ(r.err, "") << page;
    EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos) << page;
    shown[page] = r.out;
  }
  for (const char* option : {"/W", "/P", "/N"}) EXPECT_NE(shown["sfx"].find(option), std::string::npos) << option;
  // Every option of every command, as its help shows it.
  for (const auto specs : {tool::createOptionSpecs(), tool::joinOptionSpecs(), tool::listOptionSpecs(),
                           tool::testOptionSpecs(), tool::extractOptionSpecs()}) {
    for (const tool::OptionSpec& o : specs) {
      EXPECT_NE(shown["sfxtool"].find(label(o)), std::string::npos) << label(o);
    }
  }
  for (const char* text : {"-h, --help", "-V|--version", "create OUT INPUT...", "join ARCHIVE OUT", "list FILE",
                           "test FILE", "extract FILE [MEMBER...]", "30081023"}) {
    EXPECT_NE(shown["sfxtool"].find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace sfx::test
