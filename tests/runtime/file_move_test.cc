/*
 * Checks MoveFile and MoveHostFile, which move a file and return a MoveResult. A MoveResult tests
 * true on success, carries an errno in error, and tells through step whether the source or the
 * target side failed. MoveFile takes backslash paths and never replaces a target, not even one
 * whose name differs only in case. MoveHostFile treats a backslash as part of a name and only an
 * exact name blocks it. A move onto another file system is done by copying, checking and then
 * deleting.
 */
#include "runtime/file_move.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "runtime/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace kalvento::rt {
namespace {

namespace fs = std::filesystem;
using Step = MoveResult::Step;

TEST(FileMoveTest, RenamesIntoAnotherFolder) {
  testing::TempDir dir;
  fs::create_directory(dir.file("to"));
  MemoWrit(dir.file("job.ausg"), "new");
  EXPECT_TRUE(MoveFile(dir.file("job.ausg"), dir.path().string() + "\\to\\job.ausg"));
  EXPECT_FALSE(fs::exists(dir.file("job.ausg")));
  EXPECT_EQ(MemoRead(dir.file("to/job.ausg")), "new");
}

// A fresh folder is made for each spelling. For every case the result is EEXIST at the target
// step, both files keep their contents, and the target folder still holds exactly one entry, so no
// copy was left beside it.
TEST(FileMoveTest, NeverReplacesATargetWhateverTheCaseOfItsName) {
  for (const char* there : {"job.ausg", "JOB.ausg", "Job.AUSG"}) {
    testing::TempDir dir;
    fs::create_directory(dir.file("to"));
    MemoWrit(dir.file("job.ausg"), "new");
    MemoWrit(dir.file("to/") + there, "old");
    MoveResult r = MoveFile(dir.file("job.ausg"), dir.path().string() + "\\to\\job.ausg");
    EXPECT_EQ(r.error, EEXIST) << there;
    EXPECT_EQ(r.step, Step::kTarget) << there;
    EXPECT_EQ(MemoRead(dir.file("job.ausg")), "new") << there;
    EXPECT_EQ(MemoRead(dir.file("to/") + there), "old") << there;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("to")), fs::directory_iterator()), 1);
  }
}

// Here "B.AUSG" is free although "b.ausg" exists, and "back\slash.ausg" is one file in the
// temporary folder, not a path into a folder "back".
TEST(FileMoveTest, OnHostPathsOnlyTheExactNameIsInTheWay) {
  testing::TempDir dir;
  MemoWrit(dir.file("a.ausg"), "a");
  MemoWrit(dir.file("b.ausg"), "b");
  std::ofstream(dir.file("back\\slash.ausg")) << "c";  // a backslash, no folder
  EXPECT_EQ(MoveHostFile(dir.file("a.ausg"), dir.file("b.ausg")).error, EEXIST);
  EXPECT_TRUE(MoveHostFile(dir.file("a.ausg"), dir.file("B.AUSG")));
  EXPECT_TRUE(MoveHostFile(dir.file("back\\slash.ausg"), dir.file("back\\slash.txt")));
  EXPECT_EQ(MemoRead(dir.file("b.ausg")), "b");
  EXPECT_EQ(MemoRead(dir.file("B.AUSG")), "a");
  EXPECT_TRUE(fs::exists(dir.file("back\\slash.txt")));
}

// The step field tells the two ENOENT cases apart: a missing target folder is kTarget and a
// missing source is kSource. A folder as the source is refused with EISDIR.
TEST(FileMoveTest, FailureLeavesTheSourceInPlace) {
  testing::TempDir dir;
  MemoWrit(dir.file("job.ausg"), "job");
  MoveResult missingFolder = MoveFile(dir.file("job.ausg"), dir.file("nowhere/job.ausg"));
  EXPECT_EQ(missingFolder.error, ENOENT);
  EXPECT_EQ(missingFolder.step, Step::kTarget);
  MoveResult missingSource = MoveFile(dir.file("gone.ausg"), dir.file("x.ausg"));
  EXPECT_EQ(missingSource.error, ENOENT);
  EXPECT_EQ(missingSource.step, Step::kSource);
  fs::create_directory(dir.file("folder"));
  EXPECT_EQ(MoveFile(dir.file("folder"), dir.file("y")).error, EISDIR);
  EXPECT_EQ(MemoRead(dir.file("job.ausg")), "job");
}

TEST(FileMoveTest, ReadOnlyTargetFolderRefusesAnUnprivilegedUser) {
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  fs::create_directory(dir.file("to"));
  ::chmod(dir.file("to").c_str(), 0555);
  MemoWrit(dir.file("job.ausg"), "job");
  ::chmod(dir.file("job.ausg").c_str(), 0666);
  // The result is declared outside the block so it can be checked after the UnprivilegedUser
  // object is destroyed.
  MoveResult r;
  {
    testing::UnprivilegedUser user;
    r = MoveFile(dir.file("job.ausg"), dir.file("to/job.ausg"));
  }
  EXPECT_EQ(r.error, EACCES);
  EXPECT_EQ(MemoRead(dir.file("job.ausg")), "job");
  EXPECT_FALSE(fs::exists(dir.file("to/job.ausg")));
}

TEST(FileMoveTest, AcrossFileSystemsCopiesChecksAndThenDeletes) {
  // The test only means something if /dev/shm is a different device from the temporary folder.
  // Otherwise rename would succeed and the copy path would never run.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system at /dev/shm";
  testing::TempDir dir;
  std::string other =
      (fs::path("/dev/shm") / ("kalvento-move-" + std::to_string(::getpid()))).string();
  fs::create_directory(other);
  struct stat a, b;
  ::stat(dir.path().c_str(), &a);
  ::stat(other.c_str(), &b);
  if (a.st_dev == b.st_dev) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  // The length is given as 7 so the string keeps the NUL and the following 0xFF byte; CR LF is
  // there to show no line-end translation happens.
  std::string bytes("job\r\n\0\xff", 7);
  MemoWrit(dir.file("job.ausg"), bytes);
  ::chmod(dir.file("job.ausg").c_str(), 0640);
  MoveResult r = MoveFile(dir.file("job.ausg"), other + "/job.ausg");
  EXPECT_TRUE(r) << r.error;
  EXPECT_FALSE(fs::exists(dir.file("job.ausg")));
  EXPECT_EQ(MemoRead(other + "/job.ausg"), bytes);
  struct stat st;
  ::stat((other + "/job.ausg").c_str(), &st);
  // Mode 0640 survives the copy, and the target folder holds exactly the moved file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  // A second job of that name stays where it is; no copy is left behind.
  MemoWrit(dir.file("job.ausg"), "second");
  // Across file systems an existing target is still refused with EEXIST. Both files stay as they
  // were, and the count of one entry shows no partial copy was left.
  EXPECT_EQ(MoveFile(dir.file("job.ausg"), other + "/job.ausg").error, EEXIST);
  EXPECT_EQ(MemoRead(dir.file("job.ausg")), "second");
  EXPECT_EQ(MemoRead(other + "/job.ausg"), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  fs::remove_all(other);
}

}  // namespace
}  // namespace kalvento::rt
