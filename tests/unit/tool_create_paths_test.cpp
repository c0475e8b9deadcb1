/*
 * Checks how folder names become the stored path of a member, and how the files of a directory
 * tree are listed. The storedPathFor tests work on strings alone, while those of listFilesBelow
 * build real folders, files and links in a temporary directory. There found() cuts the root off
 * each path, so that results can be compared with literals.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"
#include "tool/create/paths.h"
#include "tool/errors.h"

namespace sfx::tool {
namespace {

using Folders = std::vector<std::string>;

// Eight folders of 8 characters and one of `last`, each with its "\".
Folders deepFolders(const std::string& last) {
  // Eight folders take 8 * 9 = 72 characters, so `last` decides the total: six letters and a
  // backslash give 79, seven give 80.
  Folders f(8, "ABCDEFGH");
  f.push_back(last);
  return f;
}

TEST(StoredPath, JoinsUpperCasedFoldersEachEndedByABackslash) {
  std::string longest;
  for (int i = 0; i < 8; ++i) longest += "ABCDEFGH\\";
  longest += "ABCDEF\\";
  ASSERT_EQ(longest.size(), 79u);
  struct Case {
    Folders folders;
    std::string stored;
  };
  const Case cases[] = {
      {{}, ""},
      {{"sub"}, "SUB\\"},
      {{"Sub", "deeper"}, "SUB\\DEEPER\\"},
      {{"a.b", "x~1", "{}.$$$"}, "A.B\\X~1\\{}.$$$\\"},
      {deepFolders("abcdef"), longest},
  };
  for (const Case& c : cases) EXPECT_EQ(storedPathFor(c.folders, "in/f.txt"), c.stored);
}

TEST(StoredPath, RefusesFoldersThatAreNotEightThreeAndPathsOverSeventyNine) {
  struct Case {
    Folders folders;
    std::string inMessage;  // besides the file's path
  };
  // In the last three cases each folder is a good 8.3 name and only the sum is too long: 40 times
  // "A\" is 80, and 27 times "ABC.D\" is 27 * 6 = 162.
  const Case cases[] = {
      {{"longfoldername"}, "\"longfoldername\" is not an 8.3 name"},
      {{"ok", "a.b.c"}, "\"a.b.c\""},
      {{"a.text"}, "\"a.text\""},
      {{"sp ace"}, "\"sp ace\""},
      {{"plus+"}, "\"plus+\""},
      {{".hidden"}, "\".hidden\""},
      {{".."}, "\"..\""},
      {{"."}, "\".\""},
      {{""}, "\"\""},
      {{"c:"}, "\"c:\""},
      {{"a\\b"}, "\"a\\b\""},
      {{"\xC4"}, "\"\xC4\""},
      {deepFolders("ABCDEFG"), "80 characters, more than the 79"},
      {Folders(40, "A"), "80 characters"},
      {Folders(27, "ABC.D"), "162 characters"},
  };
  for (const Case& c : cases) {
    // EXPECT_THROW would check the type alone; catching the error here lets its message be
    // searched for the file and the folder at fault.
    try {
      storedPathFor(c.folders, "in/deep/f.txt");
      ADD_FAILURE() << "no error for " << c.inMessage;
    } catch (const UsageError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("in/deep/f.txt"), std::string::npos) << what;
      EXPECT_NE(what.find(c.inMessage), std::string::npos) << what;
    }
  }
  // 39 * 2 = 78 still fits: the length is what counts, not the number of folders.
  EXPECT_EQ(storedPathFor(Folders(39, "a"), "f").size(), 78u);
}

// A TreeFile with its path relative to the root. The defaulted comparison lets whole lists be
// compared, order included.
struct Found {
  std::string path;
  Folders folders;
  std::string name;
  bool operator==(const Found&) const = default;
};

std::vector<Found> found(const std::vector<TreeFile>& files, const std::string& root) {
  std::vector<Found> out;
  for (const TreeFile& f : files) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The cut below relies on it, and its + 1 drops the slash as well.
    EXPECT_EQ(f.path.rfind(root + "/", 0), 0u) << f.path;
    out.push_back({f.path.substr(root.size() + 1), f.folders, f.name});
  }
  return out;
}

TEST(FilesBelow, FilesOfAFolderFirstThenEachSubfolderInNameOrder) {
  test::TempDir dir;
  // Parents stand before their children, as mkdir makes one level at a time.
  for (const char* d : {"in", "in/m", "in/m/inner", "in/Z", "in/empty", "in/m/inner/deepest"}) {
    ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0) << d;
  }
  // Written in another order than the expected one, so that a listing in order of creation would
  // fail.
  for (const char* f : {"in/b.txt", "in/A.TXT", "in/m/x", "in/m/inner/deepest/d.d", "in/m/y", "in/Z/z"}) {
    test::writeFile(dir / f, f);
  }
  const std::string root = dir / "in";
  // Names sort by byte value, capitals first: "Z" comes before "m". The files x and y of "m"
  // precede its subfolder, and "in/empty" leaves no entry.
  const std::vector<Found> expected = {
      {"A.TXT", {}, "A.TXT"},
      {"b.txt", {}, "b.txt"},
      {"Z/z", {"Z"}, "z"},
      {"m/x", {"m"}, "x"},
      {"m/y", {"m"}, "y"},
      {"m/inner/deepest/d.d", {"m", "inner", "deepest"}, "d.d"},
  };
  EXPECT_EQ(found(listFilesBelow(root), root), expected);
}

TEST(FilesBelow, FollowsLinksToFilesButNotToFolders) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "in/sub").c_str(), 0755), 0);
  test::writeFile(dir / "in/sub/f", "f");
  test::writeFile(dir / "outside", "o");
  // A link back up would lead round for ever if it were followed.
  ASSERT_EQ(::symlink("..", (dir / "in/sub/loop").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "in/link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "in/dangling").c_str()), 0);
  const std::string root = dir / "in";
  // The link is listed under its own name, not that of its target "outside". The dangling link and
  // the link to a folder are passed over without an error.
  const std::vector<Found> expected = {{"link", {}, "link"}, {"sub/f", {"sub"}, "f"}};
  EXPECT_EQ(found(listFilesBelow(root), root), expected);
}

TEST(FilesBelow, AFolderThatCannotBeListedIsAnIoErrorNamingIt) {
  test::TempDir dir;
  // This line proves that the call throws; the try block below would pass in silence if it did
  // not, and serves to read the message.
  EXPECT_THROW(listFilesBelow(dir / "missing"), IoError);
  try {
    listFilesBelow(dir / "missing");
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "missing"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sfx::tool
