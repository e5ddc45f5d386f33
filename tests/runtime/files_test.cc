/*
 * Checks the file helpers. MemoWrit replaces a whole file through a temporary, keeping its mode
 * and owner, writing through symbolic links and leaving nothing behind. MemoWritPrivate instead
 * leaves a regular file with mode 0600 in place of a link. MemoRead returns empty text on any
 * failure, while ReadFile separates a missing file from an unreadable one. ReadPlainFile reads
 * only regular files and stops at a byte limit. FileErrorText and ErrnoReason turn an errno into
 * German text.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace kalvento::rt {
namespace {

namespace fs = std::filesystem;

TEST(FilesTest, WriteThenReadKeepsEveryByte) {
  testing::TempDir dir;
  // Eight bytes including CR LF, NUL, 0x1A and 0xFF; the explicit length keeps the bytes after the
  // NUL.
  std::string bytes("a\r\nb\0c\x1a\xff", 8);
  ASSERT_TRUE(MemoWrit(dir.file("x.txt"), bytes));
  EXPECT_EQ(MemoRead(dir.file("x.txt")), bytes);
  // Writing a shorter text must truncate: reading back "short" with nothing left from the 8-byte
  // content shows the file was replaced.
  ASSERT_TRUE(MemoWrit(dir.file("x.txt"), "short"));  // replaces, does not overlay
  EXPECT_EQ(MemoRead(dir.file("x.txt")), "short");
}

TEST(FilesTest, MissingFileReadsAsEmptyText) {
  testing::TempDir dir;
  EXPECT_EQ(MemoRead(dir.file("missing.txt")), "");
  EXPECT_FALSE(FileExists(dir.file("missing.txt")));
}

TEST(FilesTest, WriteLeavesNoTemporaryFileAndKeepsPermissions) {
  testing::TempDir dir;
  std::ofstream(dir.file("keep.txt")) << "old";
  ::chmod(dir.file("keep.txt").c_str(), 0640);
  ASSERT_TRUE(MemoWrit(dir.file("keep.txt"), "new"));
  struct stat st;
  ASSERT_EQ(::stat(dir.file("keep.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The folder holds exactly one entry, so the temporary file used for the write was renamed or
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FilesTest, FailedWriteNamesTheReasonAndKeepsTheOldFile) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "Roula.html");  // a folder is in the way
  WriteResult result = MemoWrit(dir.file("Roula.html"), "text");
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.error.empty());

  // A write into missing folders fails and creates none of them; the one remaining entry is the
  // folder "Roula.html".
  WriteResult noFolder = MemoWrit(dir.file("no/such/folder.txt"), "text");
  EXPECT_FALSE(noFolder);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FilesTest, ReadOnlyFileIsNotReplaced) {
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // the folder would let the file be renamed over
  testing::UnprivilegedUser user;
  std::ofstream(dir.file("ro.txt")) << "old";
  ::chmod(dir.file("ro.txt").c_str(), 0444);
  EXPECT_FALSE(MemoWrit(dir.file("ro.txt"), "new"));
  EXPECT_EQ(MemoRead(dir.file("ro.txt")), "old");
}

// A missing file is the empty text; a file that is there but cannot be read
// is a failure with its reason, so that nobody takes it for empty and writes
// over it.
TEST(FilesTest, ReadingTellsAMissingFileFromAnUnreadableOne) {
  testing::TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  fs::create_directory(dir.path() / "ordner.txt");
  testing::UnprivilegedUser user;
  std::ofstream(dir.file("lesbar.txt")) << "text";
  std::ofstream(dir.file("gesperrt.txt")) << "geheim";
  ::chmod(dir.file("gesperrt.txt").c_str(), 0200);
  struct Case {
    const char* name;
    bool missing;
    int code;
    std::string text;
  };
  // A file under a missing folder counts as missing just like a missing file. A folder is a
  // failure with EISDIR, not missing, and a failure always comes with empty text.
  const Case cases[] = {
      {"lesbar.txt", false, 0, "text"},  {"fehlt.txt", true, 0, ""},
      {"fehlt/auch.txt", true, 0, ""},   {"gesperrt.txt", false, EACCES, ""},
      {"ordner.txt", false, EISDIR, ""},
  };
  for (const Case& c : cases) {
    ReadResult r = ReadFile(dir.file(c.name));
    EXPECT_EQ(r.missing, c.missing) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    // failed() has to agree with a nonzero code in every case.
    EXPECT_EQ(r.failed(), c.code != 0) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
  // MemoRead keeps its rule: whatever cannot be read is the empty text.
  EXPECT_EQ(MemoRead(dir.file("gesperrt.txt")), "");
}

TEST(FilesTest, WritingThroughALinkReplacesItsTargetAndKeepsOwnerGroupAndMode) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  const std::string target = dir.file("sub/ziel.txt");
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0640);
  // Only when running as root is the target handed to another user. That checks that the owner is
  // kept even when it is not the writer.
  if (::geteuid() == 0) {  // a file of another user
    ASSERT_EQ(
        ::chown(target.c_str(), testing::UnprivilegedUser::kUid, testing::UnprivilegedUser::kGid),
        0);
  }
  struct stat before;
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  // The link targets are relative, so they resolve against the folder holding the link. kette.txt
  // leads through verweis.txt to the same target.
  fs::create_symlink("sub/ziel.txt", dir.path() / "verweis.txt");
  fs::create_symlink("verweis.txt", dir.path() / "kette.txt");  // a link to a link

  ASSERT_TRUE(MemoWrit(dir.file("verweis.txt"), "neu"));
  ASSERT_TRUE(MemoWrit(dir.file("kette.txt"), "neuer"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "verweis.txt"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "verweis.txt"), "sub/ziel.txt");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "kette.txt"));
  EXPECT_EQ(MemoRead(target), "neuer");
  struct stat after;
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // No temporary file is left beside the link or the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "sub"), fs::directory_iterator()), 1);

  // A link whose target is not there yet: the target is created, the link stays.
  fs::create_symlink("sub/neu.txt", dir.path() / "offen.txt");
  // For a dangling link, the write creates the missing target inside sub and keeps the link.
  ASSERT_TRUE(MemoWrit(dir.file("offen.txt"), "erst"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "offen.txt"));
  EXPECT_EQ(MemoRead(dir.file("sub/neu.txt")), "erst");
}

TEST(FilesTest, FileErrorsAreSaidInGermanWithTheSystemsTextInBrackets) {
  // Each text is a German sentence with its full stop, followed by the system's own message in
  // brackets.
  EXPECT_EQ(FileErrorText(EACCES), "Keine Berechtigung. (Permission denied)");
  EXPECT_EQ(FileErrorText(ENOENT), "Die Datei oder ihr Ordner fehlt. (No such file or directory)");
  EXPECT_EQ(FileErrorText(ENOSPC),
            "Auf dem Datenträger ist kein Platz mehr. (No space left on device)");
  EXPECT_EQ(FileErrorText(EISDIR), "Ein Ordner dieses Namens steht im Weg. (Is a directory)");
  EXPECT_EQ(FileErrorText(EEXIST),
            "Am Ziel gibt es schon eine Datei dieses Namens. (File exists)");
  EXPECT_EQ(FileErrorText(ENOTDIR),
            "Ein Teil des Weges ist eine Datei, kein Ordner. (Not a directory)");
  // Inside a sentence, in brackets: without the full stop, without the system's text.
  EXPECT_EQ(ErrnoReason(EACCES), "Keine Berechtigung");
  // A code without its own sentence falls back to a general sentence that carries the number.
  EXPECT_EQ(ErrnoReason(EOVERFLOW), "Das Dateisystem meldet einen Fehler (Nummer 75)");
}

TEST(FilesTest, AFailedReadOrWriteSaysWhyInGerman) {
  testing::TempDir dir;
  std::ofstream(dir.file("datei")) << "kein Ordner";
  // Writing below a plain file reports ENOTDIR in the German text. Reading the temporary folder
  // itself reports EISDIR, so error holds the same text FileErrorText gives.
  WriteResult written = MemoWrit(dir.file("datei/neu.txt"), "x");
  EXPECT_FALSE(written);
  EXPECT_EQ(written.error, "Ein Teil des Weges ist eine Datei, kein Ordner. (Not a directory)");
  ReadResult read = ReadFile(dir.path().string());
  EXPECT_EQ(read.error, "Ein Ordner dieses Namens steht im Weg. (Is a directory)");
}

TEST(FilesTest, PrivateWriteLeavesTheFileToItsOwnerAlone) {
  testing::TempDir dir;
  // A new file is created with mode 0600, and an existing 0666 file is narrowed to 0600.
  ASSERT_TRUE(MemoWritPrivate(dir.file("new.txt"), "secret"));
  std::ofstream(dir.file("wide.txt")) << "old";
  ::chmod(dir.file("wide.txt").c_str(), 0666);
  ASSERT_TRUE(MemoWritPrivate(dir.file("wide.txt"), "secret"));
  for (const char* name : {"new.txt", "wide.txt"}) {
    struct stat st;
    ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    EXPECT_EQ(MemoRead(dir.file(name)), "secret");
  }
}

TEST(FilesTest, APlainFileIsReadBoundedAndAnythingElseIsNotOpened) {
  testing::TempDir dir;
  std::ofstream(dir.file("plain")) << "0123456789";
  std::ofstream(dir.file("empty")) << "";
  fs::create_symlink(dir.file("plain"), dir.file("link"));
  fs::create_symlink("/dev/zero", dir.file("zero"));
  ::mkfifo(dir.file("fifo").c_str(), 0600);
  fs::create_directory(dir.file("folder"));
  struct Case {
    const char* name;
    size_t limit;
    std::string text;
    bool truncated, notPlain, missing;
  };
  // A limit equal to the size (10) reads everything and is not truncated, while a limit of 4 gives
  // "0123" and sets truncated. Links, the /dev/zero link, the fifo and the folder are only marked
  // notPlain, never read. code stays 0 in every case, and ok() is false exactly for notPlain or
  // missing.
  const Case cases[] = {
      {"plain", 64, "0123456789", false, false, false},
      {"plain", 10, "0123456789", false, false, false},
      {"plain", 4, "0123", true, false, false},
      {"empty", 4, "", false, false, false},
      {"link", 64, "", false, true, false},
      {"zero", 64, "", false, true, false},
      {"fifo", 64, "", false, true, false},  // would wait for a writer if opened plainly
      {"folder", 64, "", false, true, false},
      {"gone", 64, "", false, false, true},
  };
  for (const Case& c : cases) {
    PlainRead r = ReadPlainFile(dir.file(c.name), c.limit);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.truncated, c.truncated) << c.name;
    EXPECT_EQ(r.notPlain, c.notPlain) << c.name;
    EXPECT_EQ(r.missing, c.missing) << c.name;
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(r.ok(), !c.notPlain && !c.missing) << c.name;
  }
}

TEST(FilesTest, PrivateWriteReplacesALinkInsteadOfWritingThroughIt) {
  testing::TempDir dir;
  std::ofstream(dir.file("elsewhere.txt")) << "not yours";
  ::chmod(dir.file("elsewhere.txt").c_str(), 0644);
  fs::create_symlink(dir.file("elsewhere.txt"), dir.file("log.txt"));
  fs::create_symlink(dir.file("missing.txt"), dir.file("dangling.txt"));
  // The link itself is replaced: elsewhere.txt keeps its text and the dangling link's target is
  // never created.
  ASSERT_TRUE(MemoWritPrivate(dir.file("log.txt"), "secret"));
  ASSERT_TRUE(MemoWritPrivate(dir.file("dangling.txt"), "secret"));
  EXPECT_EQ(MemoRead(dir.file("elsewhere.txt")), "not yours");
  EXPECT_FALSE(fs::exists(dir.file("missing.txt")));
  for (const char* name : {"log.txt", "dangling.txt"}) {
    struct stat st;
    // lstat looks at the name itself rather than what it might point to, so S_ISREG shows each
    // link was replaced by a regular file with mode 0600.
    ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    EXPECT_EQ(MemoRead(dir.file(name)), "secret");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace kalvento::rt
