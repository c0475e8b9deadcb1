// Links that already stand in the destination, run as real processes: a
// folder below the destination is only ever entered as a real folder, and a
// link named like a member is an existing file whose replacement replaces
// the link itself. The same for the self-extractor and for sfxtool extract.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/layout.h"
#include "e2e/sfx_helpers.h"
#include "support/trailer_records.h"

namespace sfx::test {
namespace {

using tool::MemberSpec;
using tool::storedMember;
using tool::writeArchive;

const char kOutside[] = "outside the destination: never changed\n";

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The two programs, each pointed at the same self-extracting file.
enum class Program { Sfx, Tool };

// A self-extracting file in a folder with the destination "out" and a
// folder "outside" beside it that holds one file.
class Fixture {
 public:
  explicit Fixture(const std::vector<std::uint8_t>& archive) : f_(archive) {
    ::mkdir((f_ / "out").c_str(), 0777);
    ::mkdir((f_ / "outside").c_str(), 0777);
    writeFile(f_ / "outside/EXIST.TXT", kOutside);
  }
  void link(const std::string& target, const std::string& at) const {
    ASSERT_EQ(::symlink(target.c_str(), (f_ / at).c_str()), 0) << at;
  }
  // Runs `program` into `destination`: with stored folders, replacing
  // without a question when `overwrite`, keys answering the questions.
  ProcessResult run(Program program, bool overwrite, const std::string& keys = "",
                    const std::string& destination = "out") const {
    if (program == Program::Sfx) {
      std::vector<std::string> options{"/P", "/N"};
      if (overwrite) options.push_back("/W");
      options.push_back(destination);
      return f_.run(options, keys, keys.empty());
    }
    std::vector<std::string> argv{sfxtoolProgram(), "extract", f_ / "TEST.EXE", "-d", destination, "--paths"};
    if (overwrite) argv.push_back("--overwrite");
    if (keys.empty() && !overwrite) argv.push_back("--quiet");
    return runProgram(argv, f_.path(), keys, keys.empty());
  }
  void expectOutsideUnchanged() const {
    EXPECT_EQ(listTree(f_ / "outside"), (std::map<std::string, std::string>{{"EXIST.TXT", kOutside}}));
    EXPECT_FALSE(fileExists(f_ / "outside/NEW"));
  }
  std::string operator/(const std::string& relative) const { return f_ / relative; }

 private:
  SfxFixture f_;
};

TEST(LinksInDestination, AFolderBelowTheDestinationThatIsALinkIsRefused) {
  struct Case {
    const char* made;    // real folders made in "out" first
    const char* link;    // a link in "out" to the folder "outside"
    const char* stored;  // the members' stored folder
  };
  const Case cases[] = {
      {nullptr, "out/SUB", "SUB\\"},
      {nullptr, "out/SUB", "SUB\\NEW\\"},
      {"out/A", "out/A/B", "A\\B\\"},
      {"out/A", "out/A/B", "\\A\\B\\C\\"},
  };
  for (Program program : {Program::Sfx, Program::Tool}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.stored) + (program == Program::Sfx ? " sfx" : " tool"));
      Fixture f(writeArchive({storedMember("EXIST.TXT", bytesOfText("new")), storedMember("NEW.TXT", bytesOfText("new")),
                              storedMember("OK.TXT", bytesOfText("ok"))},
                             {folder(1, c.stored), folder(2, c.stored)}));
      if (c.made) ::mkdir((f / c.made).c_str(), 0777);
      f.link(f / "outside", c.link);
      const ProcessResult r = f.run(program, true);
      if (program == Program::Sfx) {
        EXPECT_EQ(r.out.find("Could not open out\\"), 0u) << r.out;
        EXPECT_NE(r.out.find("EXIST.TXT\r\nCould not open out\\"), std::string::npos) << r.out;
      } else {
        // The tool tells each member it could not write, and fails.
        EXPECT_EQ(r.exitCode, 7);
        EXPECT_EQ(r.err.find("sfxtool: cannot create out/"), 0u) << r.err;
        EXPECT_NE(r.err.find("EXIST.TXT: access denied"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nsfxtool: cannot create out/"), std::string::npos) << r.err;
      }
      f.expectOutsideUnchanged();
      EXPECT_EQ(readFile(f / "out/OK.TXT"), "ok");
      EXPECT_TRUE(isLink(f / c.link));
    }
  }
}

TEST(LinksInDestination, TheDestinationItselfMayBeALink) {
  Fixture f(writeArchive({storedMember("A.TXT", bytesOfText("a"))}, {folder(1, "SUB\\")}));
  ::mkdir((f / "real").c_str(), 0777);
  f.link("real", "dest");
  for (Program program : {Program::Sfx, Program::Tool}) {
    const ProcessResult r = f.run(program, true, "", "dest");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(readFile(f / "real/SUB/A.TXT"), "a");
  }
}

TEST(LinksInDestination, ALinkNamedLikeAMemberIsAnExistingFile) {
  // out/A.TXT points to a file outside, out/B.TXT nowhere, out/C.TXT to a
  // folder outside.
  // On Windows a link to a folder stands as a folder, which no file may
  // replace: C.TXT is passed over there, as a folder in the way would be.
  // Wine shows a Windows program no link that leads nowhere: there, B.TXT is
  // left out.
  const bool windows = programsAreWindows();
  const bool dangling = !windows;
  std::vector<std::string> names = {"A.TXT", "C.TXT"};
  if (dangling) names.insert(names.begin() + 1, "B.TXT");
  std::vector<std::string> files = names;  // the links that stand as files
  if (windows) files.pop_back();
  const auto make = [&] {
    std::vector<tool::MemberSpec> members;
    for (const std::string& name : names) {
      members.push_back(storedMember(name, bytesOfText(std::string(1, static_cast<char>(name[0] - 'A' + 'a')))));
    }
    auto f = std::make_unique<Fixture>(writeArchive(members));
    f->link("../outside/EXIST.TXT", "out/A.TXT");
    if (dangling) f->link("../outside/NEW", "out/B.TXT");
    f->link("../outside", "out/C.TXT");
    return f;
  };
  for (Program program : {Program::Sfx, Program::Tool}) {
    SCOPED_TRACE(program == Program::Sfx ? "sfx" : "tool");
    {
      // Kept: asked about each, or quiet, never replaced.
      // The program takes a key, the tool a line.
      const std::string no = program == Program::Sfx ? "nnn" : "n\nn\nn\n";
      for (const std::string& keys : {no, std::string()}) {
        auto f = make();
        const ProcessResult r = f->run(program, false, keys);
        if (program == Program::Sfx) {
          const std::string answer = keys.empty() ? "" : "n";
          std::string asked;
          for (const std::string& name : files) {
            asked += "out\\" + name + " exists.  Overwrite it? [Y/N]:" + answer + "\r\n";
          }
          if (windows) asked += "Could not open out\\C.TXT\r\n";
          EXPECT_EQ(r.out, asked);
        } else if (!keys.empty()) {
          std::string kept, asked;
          for (const std::string& name : files) {
            kept += "Kept out/" + name + ", which exists\n";
            asked += "replace out/" + name + "? [y]es, [n]o, [A]ll, [N]one: ";
          }
          // On Windows the folder that C.TXT stands as is in the way.
          if (windows) {
            asked += "sfxtool: cannot create out/C.TXT: access denied, or something that is not a plain file or "
                     "folder stands in the way\n";
          }
          EXPECT_EQ(r.out, kept);
          EXPECT_EQ(r.err, asked);
        }
        for (const std::string& name : names) EXPECT_TRUE(isLink(*f / ("out/" + name))) << name;
        f->expectOutsideUnchanged();
      }
    }
    {
      // Replaced: the link itself, never what it points to.
      auto f = make();
      const ProcessResult r = f->run(program, true);
      // The tool fails for a member it could not write; the program passes
      // it over.
      EXPECT_EQ(r.exitCode, windows && program == Program::Tool ? 7 : 0) << r.out << r.err;
      std::map<std::string, std::string> expected;
      for (const std::string& name : files) expected[name] = std::string(1, static_cast<char>(name[0] - 'A' + 'a'));
      EXPECT_EQ(listTree(*f / "out"), expected);
      for (const std::string& name : files) EXPECT_FALSE(isLink(*f / ("out/" + name))) << name;
      if (windows) {
        EXPECT_TRUE(isLink(*f / "out/C.TXT"));
      }
      f->expectOutsideUnchanged();
    }
  }
}

}  // namespace
}  // namespace sfx::test
