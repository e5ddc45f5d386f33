/*
 * Tests the listings of the outbox and its Failure folder on a real temporary data directory, and
 * tests Wiederholen, which moves failed jobs back into the outbox. Each fixture creates
 * CMail/Ausgang/Failure below a fresh cDatver and makes its context current; the tested functions
 * find the folders through that context. Listings come back as CRLF-joined text: a heading and the
 * sorted names, or a placeholder when the folder is empty. Wiederholen takes such a text and
 * returns it with the moved jobs added.
 */
#include "mail/mail_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "mail/dispatcher_context.h"
#include "runtime/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_user.h"

namespace kalvento::mail {
namespace {

namespace fs = std::filesystem;

class MailFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_.cDatver = dir_.path().string() + "/";
    fs::create_directories(dir_.file("CMail/Ausgang/Failure"));
  }
  // Writes through rt::MemoWrit, whose name goes through the DOS mapping. The default text is a
  // bare recipient, which is enough for a sendable job.
  void Put(const std::string& relative, const std::string& text = "a@b.de") {
    rt::MemoWrit(dir_.file(relative), text);
  }
  bool Has(const std::string& relative) const { return fs::exists(dir_.file(relative)); }

  testing::TempDir dir_;
  DispatcherContext ctx_;
  // Declared after ctx_, so it is built once ctx_ exists and is destroyed before it. While it
  // lives, the tested functions read cDatver from ctx_.
  DispatcherScope scope_{ctx_};
};

// A missing CMail folder gives the same placeholder as an empty one. The argument is put in front
// of the text, as "x" shows.
TEST_F(MailFoldersTest, EmptyOrMissingFoldersGiveThePlaceholders) {
  EXPECT_EQ(MailAusgang(""), "\r\nMailAusgang ist leer.");
  EXPECT_EQ(SendeFehler("x"), "x\r\nFailure-Ordner ist leer.");
  fs::remove_all(dir_.file("CMail"));
  EXPECT_EQ(MailAusgang(""), "\r\nMailAusgang ist leer.");
  // With no job to move, Wiederholen returns its input unchanged, placeholder included.
  EXPECT_EQ(Wiederholen("\r\nMailAusgang ist leer."), "\r\nMailAusgang ist leer.");
}

// The mask takes ".ausg" in any case, so "111111_2.AUSG" is listed, and ".result" files are
// skipped. Sorting puts 111111_1 before 111111_2 before 222222_1.
TEST_F(MailFoldersTest, ListingsAreSortedAndTheMaskIgnoresCase) {
  Put("CMail/Ausgang/222222_1.ausg");
  Put("CMail/Ausgang/111111_2.AUSG");
  Put("CMail/Ausgang/111111_1.ausg");
  Put("CMail/Ausgang/111111_1.result");
  Put("CMail/Ausgang/Failure/333333_1.ausg");
  Put("CMail/Ausgang/Failure/333333_1.result");
  EXPECT_EQ(MailAusgang(""),
            "\r\nMailAusgang\r\nDiese Mails sind zu versenden:\r\n111111_1.ausg\r\n111111_2.AUSG"
            "\r\n222222_1.ausg");
  // Each failed job is followed by " - Fehler"; its result file does not appear.
  EXPECT_EQ(SendeFehler(""), "\r\nACHTUNG:\r\nFehler im Failure-Ordner:\r\n333333_1.ausg - Fehler");
}

TEST_F(MailFoldersTest, WiederholenMovesTheJobsBackAndLeavesTheResults) {
  Put("CMail/Ausgang/Failure/B_____1.ausg", "b");
  Put("CMail/Ausgang/Failure/A_____1.ausg", "a");
  Put("CMail/Ausgang/Failure/A_____1.result", "{\"status\": \"failure\"}");
  struct Case {
    std::string before;
    std::string after;
  };
  const std::string heading = "ACHTUNG\r\nneue Einträge aus dem Failure-Ordner:";
  // The placeholder is replaced by the heading, and A is listed before B although B was written
  // first.
  EXPECT_EQ(Wiederholen("\r\nMailAusgang ist leer."), heading + "\r\nA_____1.ausg\r\nB_____1.ausg");
  EXPECT_EQ(rt::MemoRead(dir_.file("CMail/Ausgang/A_____1.ausg")), "a");
  EXPECT_TRUE(Has("CMail/Ausgang/B_____1.ausg"));
  EXPECT_FALSE(Has("CMail/Ausgang/Failure/A_____1.ausg"));
  // Only the job moves; its result file stays in Failure.
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/A_____1.result"));

  // A list without a placeholder keeps its lines; a blank one is replaced.
  const Case cases[] = {
      {"MailAusgang\r\nDiese Mails sind zu versenden:\r\nC_____1.ausg",
       "MailAusgang\r\nDiese Mails sind zu versenden:\r\nC_____1.ausg\r\nD_____1.ausg"},
      {" \r\n ", heading + "\r\nD_____1.ausg"},
      {"", heading + "\r\nD_____1.ausg"},
      {"Failure-Ordner ist geleert.", heading + "\r\nD_____1.ausg"},
  };
  // Each round takes D out of the outbox and puts it back into Failure, so every case moves
  // exactly one job.
  for (const Case& c : cases) {
    fs::remove(dir_.file("CMail/Ausgang/D_____1.ausg"));
    Put("CMail/Ausgang/Failure/D_____1.ausg");
    EXPECT_EQ(Wiederholen(c.before), c.after);
  }
}

TEST_F(MailFoldersTest, WiederholenNeverReplacesAJobOfTheOutboxWhateverTheCaseOfItsName) {
  // Written by their exact names (the DOS mapping would match the other case).
  std::ofstream(dir_.file("CMail/Ausgang/Failure/A_____1.ausg")) << "older a";
  std::ofstream(dir_.file("CMail/Ausgang/Failure/a_____1.ausg")) << "second a";
  std::ofstream(dir_.file("CMail/Ausgang/Failure/B_____1.ausg")) << "b from the failures";
  std::ofstream(dir_.file("CMail/Ausgang/b_____1.ausg")) << "b waiting";
  // Jobs are handled in byte order, uppercase first. A_____1 moves, and a_____1 is then held back
  // by it. B_____1 is held back by b_____1, which differs only in case. Held-back jobs stay in
  // Failure with their content.
  EXPECT_EQ(Wiederholen(""),
            "ACHTUNG\r\nneue Einträge aus dem Failure-Ordner:\r\nA_____1.ausg"
            "\r\nB_____1.ausg - nicht zurückgeholt: im Ausgang liegt schon b_____1.ausg."
            "\r\na_____1.ausg - nicht zurückgeholt: im Ausgang liegt schon A_____1.ausg.");
  EXPECT_EQ(rt::MemoRead(dir_.file("CMail/Ausgang/A_____1.ausg")), "older a");
  EXPECT_FALSE(fs::exists(dir_.file("CMail/Ausgang/a_____1.ausg")));
  EXPECT_EQ(rt::MemoRead(dir_.file("CMail/Ausgang/Failure/a_____1.ausg")), "second a");
  EXPECT_EQ(rt::MemoRead(dir_.file("CMail/Ausgang/Failure/B_____1.ausg")), "b from the failures");
  EXPECT_EQ(rt::MemoRead(dir_.file("CMail/Ausgang/b_____1.ausg")), "b waiting");
}

// The move uses the name's bytes as listed, literal backslash included. Only the shown text is
// converted to UTF-8. "M" sorts before "a", so the second name comes first.
TEST_F(MailFoldersTest, NamesAreTakenAsListedAndShownInUtf8) {
  // A literal backslash and a name in Windows-1252.
  std::ofstream(dir_.file("CMail/Ausgang/Failure/123456_a\\b.ausg")) << "x";
  std::ofstream(dir_.file("CMail/Ausgang/Failure/123456_M\xFCller.ausg")) << "y";
  EXPECT_EQ(SendeFehler(""),
            "\r\nACHTUNG:\r\nFehler im Failure-Ordner:\r\n123456_M\xC3\xBCller.ausg - Fehler"
            "\r\n123456_a\\b.ausg - Fehler");
  EXPECT_EQ(Wiederholen("\r\nMailAusgang ist leer."),
            "ACHTUNG\r\nneue Eintr\xC3\xA4ge aus dem Failure-Ordner:\r\n123456_M\xC3\xBCller.ausg"
            "\r\n123456_a\\b.ausg");
  EXPECT_TRUE(fs::exists(dir_.file("CMail/Ausgang/123456_a\\b.ausg")));
  EXPECT_TRUE(fs::exists(dir_.file("CMail/Ausgang/123456_M\xFCller.ausg")));
  EXPECT_EQ(MailAusgang(""),
            "\r\nMailAusgang\r\nDiese Mails sind zu versenden:\r\n123456_M\xC3\xBCller.ausg"
            "\r\n123456_a\\b.ausg");
}

TEST_F(MailFoldersTest, AJobThatCannotBeMovedBackStaysAndIsNamed) {
  Put("CMail/Ausgang/Failure/A_____1.ausg");
  Put("CMail/Ausgang/Failure/B_____1.ausg");
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(dir_.file("CMail/Ausgang/Failure").c_str(), 0777);
  ::chmod(dir_.file("CMail/Ausgang").c_str(), 0555);
  std::string text;
  {
    // Rights are dropped for this block only, because a privileged user would get past the
    // read-only outbox. The outbox is made writable again afterwards so the temporary folder can
    // be removed.
    testing::UnprivilegedUser user;
    text = Wiederholen("");
  }
  ::chmod(dir_.file("CMail/Ausgang").c_str(), 0755);
  // Every refused job gets its own line with the reason and the system's message, and the run goes
  // on to the next job.
  EXPECT_EQ(text,
            "ACHTUNG\r\nneue Einträge aus dem Failure-Ordner:"
            "\r\nA_____1.ausg - nicht zurückgeholt: Keine Berechtigung. (Permission denied)"
            "\r\nB_____1.ausg - nicht zurückgeholt: Keine Berechtigung. (Permission denied)");
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/A_____1.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/B_____1.ausg"));
}

// No DispatcherScope is set here, so there is no cDatver to read and the call throws.
TEST(MailFoldersContextTest, WithoutADispatcherTheDataDirectoryIsUndeclared) {
  EXPECT_THROW(MailAusgang(""), rt::RuntimeError);
}

}  // namespace
}  // namespace kalvento::mail
