/*
 * Checks FolderIndex, which watches one folder path. refresh() rescans the folder, files() gives
 * its plain files sorted, takeChanges() hands over the names added and removed since the last
 * take, and findIgnoringCase() looks up any entry, including folders, by name regardless of case.
 * The tests call refresh before reading, because the index changes only on a refresh.
 */
#include "runtime/folder_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace kalvento::rt {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Copies the index's names into a vector so they can be compared with an expected list.
Names Files(const FolderIndex& index) { return {index.files().begin(), index.files().end()}; }

TEST(FolderIndexTest, ListsThePlainFilesSortedAndKeepsUpWithChanges) {
  testing::TempDir dir;
  const std::string f = dir.path().string();
  std::ofstream(f + "/b.ausg") << "b";
  std::ofstream(f + "/A.ausg") << "a";
  std::ofstream(f + "/.hidden") << "h";
  std::ofstream(f + "/with\\backslash.ausg") << "w";
  fs::create_directory(f + "/folder.ausg");
  fs::create_symlink(f + "/b.ausg", f + "/link.ausg");
  ::mkfifo((f + "/pipe.ausg").c_str(), 0600);

  // The path is given with a trailing slash, yet path("b.ausg") below still joins with a single
  // slash.
  FolderIndex index(f + "/");
  index.refresh();
  // Only regular files count: the hidden file, the folder, the link and the fifo are left out, and
  // a backslash stays part of the name.
  EXPECT_EQ(Files(index), (Names{"A.ausg", "b.ausg", "with\\backslash.ausg"}));
  EXPECT_EQ(index.takeChanges().added, (Names{"A.ausg", "b.ausg", "with\\backslash.ausg"}));
  EXPECT_EQ(index.path("b.ausg"), f + "/b.ausg");

  std::ofstream(f + "/c.ausg") << "c";             // created
  fs::remove(f + "/A.ausg");                        // deleted
  fs::rename(f + "/b.ausg", f + "/folder.ausg/b");  // moved out
  std::ofstream(f + "/folder.ausg/d.ausg") << "d";
  fs::rename(f + "/folder.ausg/d.ausg", f + "/d.ausg");  // moved in
  std::ofstream(f + "/e.ausg") << "e";
  fs::remove(f + "/e.ausg");  // came and went between two looks
  fs::remove(f + "/pipe.ausg");
  std::ofstream(f + "/pipe.ausg") << "now a file";  // another kind under an old name
  index.refresh();
  EXPECT_EQ(Files(index), (Names{"c.ausg", "d.ausg", "pipe.ausg", "with\\backslash.ausg"}));
  FolderChanges changes = index.takeChanges();
  // Moved-in and moved-out files appear as added and removed. e.ausg, created and deleted between
  // two refreshes, never shows, and pipe.ausg counts as added once it is a regular file.
  EXPECT_EQ(changes.added, (Names{"c.ausg", "d.ausg", "pipe.ausg"}));
  EXPECT_EQ(changes.removed, (Names{"A.ausg", "b.ausg"}));
  index.refresh();
  // The earlier take cleared the changes, so a refresh without changes adds nothing.
  EXPECT_TRUE(index.takeChanges().added.empty());
}

TEST(FolderIndexTest, FindsANameWhateverItsCase) {
  testing::TempDir dir;
  const std::string f = dir.path().string();
  std::ofstream(f + "/123456_A.ausg") << "a";
  fs::create_directory(f + "/Sub");
  FolderIndex index(f);
  index.refresh();
  EXPECT_EQ(index.findIgnoringCase("123456_a.AUSG"), "123456_A.ausg");
  EXPECT_EQ(index.findIgnoringCase("sub"), "Sub");  // folders count too
  EXPECT_EQ(index.findIgnoringCase("123456_b.ausg"), std::nullopt);
  std::ofstream(f + "/123456_a.ausg") << "a";
  index.refresh();
  // With "123456_A.ausg" and "123456_a.ausg" both present, an exact match is preferred over one
  // that differs only in case.
  EXPECT_EQ(index.findIgnoringCase("123456_a.ausg"), "123456_a.ausg");  // the exact one first
  fs::remove(f + "/123456_A.ausg");
  fs::remove(f + "/123456_a.ausg");
  index.refresh();
  EXPECT_EQ(index.findIgnoringCase("123456_A.ausg"), std::nullopt);
}

TEST(FolderIndexTest, AFolderThatComesAndGoesIsFollowed) {
  testing::TempDir dir;
  const std::string f = dir.file("later");
  // The folder does not exist yet; refresh then leaves the index empty instead of failing.
  FolderIndex index(f);
  index.refresh();
  EXPECT_TRUE(index.files().empty());
  fs::create_directory(f);
  std::ofstream(f + "/x.ausg") << "x";
  index.refresh();
  EXPECT_EQ(Files(index), (Names{"x.ausg"}));
  // Removing the whole folder empties the index, and the index picks the folder up again once it
  // is recreated.
  fs::remove_all(f);
  index.refresh();
  EXPECT_TRUE(index.files().empty());
  EXPECT_EQ(index.takeChanges().removed, (Names{}));  // x came and went between two takes
  fs::create_directory(f);
  std::ofstream(f + "/y.ausg") << "y";
  index.refresh();
  EXPECT_EQ(Files(index), (Names{"y.ausg"}));
}

}  // namespace
}  // namespace kalvento::rt
