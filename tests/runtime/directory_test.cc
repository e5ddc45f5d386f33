/*
 * Checks three directory helpers: matching a name against a mask with * and ? regardless of case,
 * listing the plain files in a folder given as a backslash-separated path ending in a mask, and
 * creating every missing level of a folder path.
 */
#include "runtime/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace kalvento::rt {
namespace {

// The mask has to cover the whole name, so "x.ausg.bak" fails and ".ausg" passes because * may
// match nothing. In "*ab.ausg" against "abab.ausg", the star has to take the first "ab" before the
// literal tail can match.
TEST(DirectoryTest, MaskMatchesWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"123456_1.ausg", "*.ausg", true}, {"123456_1.AUSG", "*.ausg", true},
      {"x.ausgabe", "*.ausg", false},    {"x.ausg.bak", "*.ausg", false},
      {".ausg", "*.ausg", true},         {"a.result", "*.ausg", false},
      {"ab.txt", "a?.TXT", true},        {"abc.txt", "a?.txt", false},
      {"a.b.ausg", "*.*", true},         {"readme", "*", true},
      {"abab.ausg", "*ab.ausg", true},   {"aab", "*a?", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
  }
}

TEST(DirectoryTest, ListsPlainFilesSortedByName) {
  testing::TempDir dir;
  for (const char* name : {"b_2.ausg", "A_1.AUSG", "a_3.ausg", ".hidden.ausg", "c.result"}) {
    std::ofstream(dir.file(name)) << "x";
  }
  std::filesystem::create_directory(dir.file("folder.ausg"));
  std::filesystem::create_symlink(dir.file("b_2.ausg"), dir.file("link.ausg"));
  // The hidden file, the folder and the link all match "*.ausg" but are left out, so only plain
  // files are listed. The expected order puts "A_1.AUSG" before "a_3.ausg".
  EXPECT_EQ(Directory(dir.path().string() + "\\*.ausg"),
            (std::vector<std::string>{"A_1.AUSG", "a_3.ausg", "b_2.ausg"}));
  // A folder that does not exist gives an empty list instead of an error.
  EXPECT_TRUE(Directory(dir.file("missing") + "\\*.ausg").empty());
}

TEST(DirectoryTest, MakeFoldersCreatesEveryLevel) {
  testing::TempDir dir;
  EXPECT_FALSE(FolderExists(dir.file("gesendet")));
  // A trailing backslash is accepted, and a level that already exists is not an error. A file
  // anywhere in the path gives ENOTDIR, whether it is the last level or a middle one.
  EXPECT_EQ(MakeFolders(dir.path().string() + "\\gesendet\\123456\\"), 0);
  EXPECT_TRUE(FolderExists(dir.file("gesendet/123456")));
  EXPECT_EQ(MakeFolders(dir.path().string() + "\\gesendet\\123456"), 0);  // exists: fine
  std::ofstream(dir.file("file")) << "x";
  EXPECT_EQ(MakeFolders(dir.file("file")), ENOTDIR);
  EXPECT_EQ(MakeFolders(dir.file("file") + "/below"), ENOTDIR);
}

}  // namespace
}  // namespace kalvento::rt
