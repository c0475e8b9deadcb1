/*
 * Builds small folder trees on disk and follows them through the two steps that settle what is
 * packed and under which name. findInputs walks the inputs and gathers entries along with a list
 * of what was left out; nameEntries then gives those entries their stored names in capitals, with
 * '\\' between folders. The order is fixed, because a NamedFile refers to its entry by index. Both
 * steps add to the same Problems, and walk() runs them in turn. An unreadable folder is the
 * exception: it ends the walk with an IoError.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"
#include "tool/create/inputs.h"
#include "tool/create/stored_names.h"
#include "tool/errors.h"

namespace sfx::tool {
namespace {

using Strings = std::vector<std::string>;

// A folder tree: names ending in '/' are folders, the rest files.
void makeTree(const test::TempDir& dir, const Strings& paths) {
  // Paths are made in the order given, and mkdir makes one level, so a folder must be listed
  // before anything inside it. Each file holds its own path as text, which gives it a known size.
  for (const std::string& p : paths) {
    if (p.back() == '/') {
      ASSERT_EQ(::mkdir((dir / p).c_str(), 0755), 0) << p;
    } else {
      test::writeFile(dir / p, p);
    }
  }
}

// Each file found, as "stored path and name <- path below `root`".
Strings packed(const Found& found, const Naming& naming, const std::string& root) {
  // The index in f.entry is meaningful just for the Found that the naming was made from, so the
  // two arguments must come from the same run.
  Strings out;
  for (const NamedFile& f : naming.files) {
    std::string path = found.entries[f.entry].path;
    // The slash is part of the prefix, so with root /t/in the path /t/in/m/x becomes m/x, while
    // /t/in2/x would stay whole.
    if (path.rfind(root + "/", 0) == 0) path = path.substr(root.size() + 1);
    out.push_back(f.storedPath + f.memberName + " <- " + path);
  }
  return out;
}

// Keeps the entries next to the naming, whose indexes point into them.
struct Walked {
  Found found;
  Naming naming;
  Problems problems;
};

// The naming step takes the entries of the finished walk, and both steps report into one Problems,
// so a test sees the troubles of either in one place.
Walked walk(const Strings& inputs, const WalkOptions& options, bool shortNames = false) {
  Walked w;
  w.found = findInputs(inputs, options, w.problems);
  w.naming = nameEntries(w.found.entries, shortNames, w.problems);
  return w;
}

TEST(CreateInputs, FilesOfAFolderFirstThenEachSubfolderInNameOrder) {
  test::TempDir dir;
  // Folders and files are made out of order here, so the expected order below has to come from the
  // walk.
  makeTree(dir, {"in/", "in/m/", "in/m/inner/", "in/Z/", "in/m/inner/deepest/", "in/b.txt", "in/A.TXT", "in/m/x",
                 "in/m/inner/deepest/d.d", "in/m/y", "in/Z/z"});
  const std::string root = dir / "in";
  WalkOptions o;
  o.paths = true;
  const Walked w = walk({root}, o);
  EXPECT_TRUE(w.problems.empty()) << w.problems.message();
  // Names sort by byte value, which puts Z (5Ah) before m (6Dh); ignoring case would turn them
  // round. The files x and y of m come before anything in its subfolder inner, although "inner"
  // sorts first.
  EXPECT_EQ(packed(w.found, w.naming, root),
            (Strings{"A.TXT <- A.TXT", "B.TXT <- b.txt", "Z\\Z <- Z/z", "M\\X <- m/x", "M\\Y <- m/y",
                     "M\\INNER\\DEEPEST\\D.D <- m/inner/deepest/d.d"}));
  // Each file with its size, as its folder's listing found it: every file
  // holds its own path below `dir`.
  for (const FoundEntry& e : w.found.entries) {
    if (!e.folder) {
      // The file in/b.txt holds the 8 bytes "in/b.txt"; taking off the temporary folder's length
      // and one more for the slash gives the same 8.
      EXPECT_EQ(e.size, e.path.size() - dir.path().size() - 1) << e.path;
    }
  }
  // Without paths the subfolders are counted, not walked.
  const Walked flat = walk({root}, {});
  EXPECT_EQ(packed(flat.found, flat.naming, root), (Strings{"A.TXT <- A.TXT", "B.TXT <- b.txt"}));
  // These are m and Z. The folders inside m are not counted, because m is not entered.
  EXPECT_EQ(flat.found.leftOut.subfolders, 2u);
}

TEST(CreateInputs, LinksSpecialFilesAndEmptyFoldersAreLeftOutAndTold) {
  test::TempDir dir;
  makeTree(dir, {"in/", "in/sub/", "in/sub/f", "in/empty/", "in/empty/deeper/", "in/sub/hollow/", "outside"});
  // Points from in/sub back to in, so a walk that followed it blindly would not end.
  ASSERT_EQ(::symlink("..", (dir / "in/sub/loop").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "in/link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir / "in/dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "in/fifo").c_str(), 0644), 0);
  const std::string root = dir / "in";
  WalkOptions o;
  o.paths = true;
  const Walked w = walk({root}, o);
  EXPECT_EQ(packed(w.found, w.naming, root), (Strings{"SUB\\F <- sub/f"}));
  const LeftOut& l = w.found.leftOut;
  // Without following, the kind of link does not matter: the dead one and the loop are listed as
  // links like the one to a file. The order is that of the walk, the files of in before those of
  // its subfolder.
  EXPECT_EQ(l.links, (Strings{root + "/dangling", root + "/link", root + "/sub/loop"}));
  EXPECT_EQ(l.special, (Strings{root + "/fifo"}));
  // The outermost empty folder is told, not the ones inside it.
  EXPECT_EQ(l.emptyFolders, (Strings{root + "/empty", root + "/sub/hollow"}));

  o.followSymlinks = true;
  const Walked followed = walk({root}, o);
  // The followed link is stored under its own name, LINK, not under that of its target.
  EXPECT_EQ(packed(followed.found, followed.naming, root), (Strings{"LINK <- link", "SUB\\F <- sub/f"}));
  EXPECT_TRUE(followed.found.leftOut.links.empty());
  // With following on, each of the three links ends in a different place: packed, dead or loop.
  EXPECT_EQ(followed.found.leftOut.deadLinks, (Strings{root + "/dangling"}));
  EXPECT_EQ(followed.found.leftOut.loops, (Strings{root + "/sub/loop"}));

  // A folder given with nothing in it is the one told of.
  const Walked empty = walk({dir / "in/empty"}, o);
  EXPECT_TRUE(empty.naming.files.empty());
  EXPECT_EQ(empty.found.leftOut.emptyFolders, (Strings{dir / "in/empty"}));
}

TEST(CreateInputs, ExcludePatternsMatchNamesAnywhereOrPathsBelowTheFolderGiven) {
  test::TempDir dir;
  makeTree(dir, {"in/", "in/a.o", "in/a.c", "in/.git/", "in/.git/HEAD", "in/src/", "in/src/b.o", "in/src/b.c",
                 "in/src/gen/", "in/src/gen/c.c", "in/doc/", "in/doc/x.txt", "top.o"});
  const std::string root = dir / "in";
  struct Case {
    Strings excludes;
    Strings packed;
  };
  const Case cases[] = {
      {{}, {"A.C", "A.O", ".GIT\\HEAD", "DOC\\X.TXT", "SRC\\B.C", "SRC\\B.O", "SRC\\GEN\\C.C"}},
      {{"*.o", ".git"}, {"A.C", "DOC\\X.TXT", "SRC\\B.C", "SRC\\GEN\\C.C"}},
      {{"src/*.o"}, {"A.C", "A.O", ".GIT\\HEAD", "DOC\\X.TXT", "SRC\\B.C", "SRC\\GEN\\C.C"}},
      {{"src/gen", "./doc/"}, {"A.C", "A.O", ".GIT\\HEAD", "SRC\\B.C", "SRC\\B.O"}},
      // A trailing '/' takes folders only; '*' does not reach below a '/'.
      {{"a.c/", "*/b.c"}, {"A.C", "A.O", ".GIT\\HEAD", "DOC\\X.TXT", "SRC\\B.O", "SRC\\GEN\\C.C"}},
  };
  WalkOptions o;
  o.paths = true;
  for (const Case& c : cases) {
    o.excludes = c.excludes;
    // Short names are on because .git would otherwise be reported as a bad name.
    const Walked w = walk({root}, o, true);
    Strings stored;
    for (const NamedFile& f : w.naming.files) stored.push_back(f.storedPath + f.memberName);
    // .git is no 8.3 name: it gets a short one, which sorts by its own name.
    for (std::string& s : stored) {
      // "GIT~1\\" is six characters long; putting the disk name back lets the table above be
      // written with .GIT.
      if (s.rfind("GIT~1\\", 0) == 0) s = ".GIT\\" + s.substr(6);
    }
    // Both lists are sorted because this test is about which files are chosen, not about their
    // order.
    std::sort(stored.begin(), stored.end());
    Strings expected = c.packed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected) << (c.excludes.empty() ? "" : c.excludes[0]);
  }
  // A file given by name is matched by its name.
  o.excludes = {"*.o"};
  EXPECT_TRUE(walk({dir / "top.o"}, o).naming.files.empty());
}

TEST(CreateInputs, TheOutputFileIsNeverPacked) {
  test::TempDir dir;
  makeTree(dir, {"in/", "in/a.txt", "in/OUT.EXE"});
  WalkOptions o;
  // The output is known by its file identity, not by its path, and the file must exist here, as
  // the result is dereferenced at once.
  o.skip.push_back(*fileIdentity(dir / "in/OUT.EXE"));
  const Walked w = walk({dir / "in", dir / "in/OUT.EXE"}, o);
  EXPECT_EQ(packed(w.found, w.naming, dir / "in"), (Strings{"A.TXT <- a.txt"}));
  // Listed twice, once for meeting it in the folder and once for being named as an input.
  EXPECT_EQ(w.found.leftOut.outputs, (Strings{dir / "in/OUT.EXE", dir / "in/OUT.EXE"}));
}

TEST(CreateNaming, EveryBadNameIsToldAtOnce) {
  test::TempDir dir;
  makeTree(dir, {"in/", "in/longername.txt", "in/ok.txt", "in/sub dir/", "in/sub dir/another long one",
                 "in/sub dir/fine", "in/x/", "in/x/OK.TXT"});
  const std::string root = dir / "in";
  WalkOptions o;
  o.paths = true;
  const Walked w = walk({root}, o);
  // A bad folder name is told with a slash at its end, and naming goes on inside it, so its bad
  // file is told in the same run.
  EXPECT_EQ(w.problems.badNames,
            (Strings{root + "/longername.txt", root + "/sub dir/", root + "/sub dir/another long one"}));
  // ok.txt and x/OK.TXT both become OK.TXT, but in different stored folders, so they do not clash.
  EXPECT_TRUE(w.problems.others.empty());
}

TEST(CreateNaming, ShortNamesAreUniqueInTheirFolderAndTheSameEachTime) {
  test::TempDir dir;
  // A made name drops spaces, takes up to six characters in capitals and adds a number: "Sub
  // Folder" becomes SUBFOL~1 and "read me.now" becomes README~1.NOW.
  makeTree(dir, {"in/", "in/longername.txt", "in/longerfile.txt", "in/LONGER~1.TXT", "in/Sub Folder/",
                 "in/Sub Folder/read me.now", "in/Sub Folder/a.txt", "in/other/", "in/other/longername.txt",
                 "two/", "two/Sub Folder/", "two/Sub Folder/b.txt", "two/A.TXT"});
  WalkOptions o;
  o.paths = true;
  const Walked w = walk({dir / "in", dir / "two"}, o, true);
  EXPECT_TRUE(w.problems.empty()) << w.problems.message();
  Strings stored;
  for (const NamedFile& f : w.naming.files) stored.push_back(f.storedPath + f.memberName);
  // LONGER~1.TXT is a name of its own and keeps it; the two made after it
  // take the next numbers, in walk order. The same name in another folder
  // starts again at 1. A.TXT from the second folder clashes with nothing
  // there, but b.txt's folder is the same stored folder as the first's.
  EXPECT_EQ(stored, (Strings{"LONGER~1.TXT", "LONGER~2.TXT", "LONGER~3.TXT", "SUBFOL~1\\A.TXT",
                             "SUBFOL~1\\README~1.NOW", "OTHER\\LONGER~1.TXT", "A.TXT", "SUBFOL~1\\B.TXT"}));
  Strings renamed;
  for (const Renamed& r : w.naming.renamed) renamed.push_back(r.storedPath + " <- " + r.diskPath.substr(dir.path().size() + 1));
  // A folder is told once for each disk folder behind it, so SUBFOL~1 appears twice. A mere change
  // to capitals, as from b.txt to B.TXT, does not count as renaming.
  EXPECT_EQ(renamed, (Strings{"LONGER~2.TXT <- in/longerfile.txt", "LONGER~3.TXT <- in/longername.txt",
                              "SUBFOL~1\\ <- in/Sub Folder/", "SUBFOL~1\\README~1.NOW <- in/Sub Folder/read me.now",
                              "OTHER\\LONGER~1.TXT <- in/other/longername.txt", "SUBFOL~1\\ <- two/Sub Folder/"}));
}

TEST(CreateNaming, ClashesAndLongFoldersAreProblemsUnlessRenamed) {
  test::TempDir dir;
  makeTree(dir, {"x/", "x/read.me", "y/", "y/READ.ME", "z/", "z/doc", "z/DOC/", "z/DOC/f"});
  // Without paths the files of both inputs land in one stored folder, where read.me and READ.ME
  // are the same name.
  const Walked flat = walk({dir / "x", dir / "y"}, {});
  EXPECT_EQ(flat.problems.others,
            (Strings{"both " + dir / "x/read.me" + " and " + dir / "y/READ.ME" + " would be stored as member READ.ME"}));
  const Walked renamed = walk({dir / "x", dir / "y"}, {}, true);
  EXPECT_TRUE(renamed.problems.empty());
  ASSERT_EQ(renamed.naming.files.size(), 2u);
  // The stem READ is shorter than six characters and is kept whole before the number.
  EXPECT_EQ(renamed.naming.files[1].memberName, "READ~1.ME");

  WalkOptions o;
  o.paths = true;
  const Walked clash = walk({dir / "z"}, o);
  // The file doc and the folder DOC both become DOC in one stored folder, which is a clash
  // although one of them is a folder.
  ASSERT_EQ(clash.problems.others.size(), 1u);
  EXPECT_NE(clash.problems.others[0].find("a folder and a file of one name"), std::string::npos);
  EXPECT_TRUE(walk({dir / "z"}, o, true).problems.empty());

  // Nine folders of eight characters: 81 characters with their separators.
  std::string deep = "d";
  ASSERT_EQ(::mkdir((dir / deep).c_str(), 0755), 0);
  for (int i = 0; i < 9; ++i) {
    // Seven letters and a digit fit the eight characters allowed, so the depth is the sole
    // problem. The leading "d" is the input itself and is no part of the stored path.
    deep += "/ABCDEFG" + std::to_string(i);
    ASSERT_EQ(::mkdir((dir / deep).c_str(), 0755), 0);
  }
  test::writeFile(dir / (deep + "/f"), "f");
  const Walked tooDeep = walk({dir / "d"}, o);
  ASSERT_EQ(tooDeep.problems.others.size(), 1u);
  EXPECT_NE(tooDeep.problems.others[0].find("81 characters, more than the 79"), std::string::npos)
      << tooDeep.problems.others[0];

  // Folded, as create does with the records of ours: the ninth folder's
  // file goes into the eighth, named among what that holds.
  test::writeFile(dir / (deep.substr(0, deep.rfind('/')) + "/F"), "eighth's own");
  // walk() passes on the short-name switch alone, so the two steps are called directly here, with
  // a fresh Problems.
  NamingOptions folding;
  folding.shortNames = true;
  folding.foldDeepFolders = true;
  Problems problems;
  const Found found = findInputs({dir / "d"}, o, problems);
  const Naming folded = nameEntries(found.entries, folding, problems);
  EXPECT_TRUE(problems.empty()) << problems.message();
  const std::string eighth = "ABCDEFG0\\ABCDEFG1\\ABCDEFG2\\ABCDEFG3\\ABCDEFG4\\ABCDEFG5\\ABCDEFG6\\ABCDEFG7\\";
  // Eight folders take 72 characters and fit within 79. The file f from the ninth meets F there,
  // the same name in capitals, and becomes F~1.
  EXPECT_EQ(packed(found, folded, dir / "d"),
            (Strings{eighth + "F <- " + deep.substr(2, deep.rfind('/') - 2) + "/F", eighth + "F~1 <- " + deep.substr(2) + "/f"}));
}

TEST(CreateInputs, MissingInputsAndFilesTooLargeAreProblems) {
  test::TempDir dir;
  test::writeFile(dir / "big", "");
  // truncate sets the size without writing 30 MB of data. The two files stand on either side of
  // the limit: 30081023 bytes pass, one more does not.
  ASSERT_EQ(::truncate((dir / "big").c_str(), 30081024), 0);
  test::writeFile(dir / "max", "");
  ASSERT_EQ(::truncate((dir / "max").c_str(), 30081023), 0);
  const Walked w = walk({dir / "missing", dir / "big", dir / "max"}, {});
  EXPECT_EQ(w.problems.missing, (Strings{"cannot find " + dir / "missing"}));
  EXPECT_EQ(w.problems.tooLarge, (Strings{dir / "big" + " (30081024 bytes)"}));
  // big is reported and still named beside max; missing has no entry to name.
  EXPECT_EQ(w.naming.files.size(), 2u);
}

TEST(CreateInputs, AFolderThatCannotBeListedIsAnIoErrorNamingIt) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "in").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "in/locked").c_str(), 0), 0);
  WalkOptions o;
  o.paths = true;
  // Root is not held back by the folder's mode 0, so the error could not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  try {
    walk({dir / "in"}, o);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "in/locked"), std::string::npos) << e.what();
  }
  ::chmod((dir / "in/locked").c_str(), 0755);
}

}  // namespace
}  // namespace sfx::tool
