/*
 * Tests how the six-line connection settings file used for sending mail is parsed and read.
 * ParseConnectionSettings turns text into a SettingsRead that holds either the settings or a
 * German problem text naming the path passed in. ReadConnectionSettings locates
 * CMail/Verbindung.dat under the given data directory and reports a missing or unreadable file in
 * the same way. The case tables pin down line-end handling, trimming, the 80-character limit and
 * the exact wording of each problem.
 */
#include "mail/connection_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "runtime/files.h"
#include "tests/support/temp_dir.h"

namespace kalvento::mail {
namespace {

// Lists the six fields in the order of the file's lines, so each case compares against one vector.
std::vector<std::string> Values(const ConnectionSettings& s) {
  return {s.cSend_Host, s.cSend_User, s.cSend_PW, s.cSend_Port, s.cSend_From, s.cSend_Back};
}

TEST(ConnectionSettingsTest, SixLinesGiveTheSixValues) {
  const std::vector<std::string> six = {
      "smtp.example.org", "buero", "geheim", "587", "buero@example.org", "antwort@example.org"};
  // Eighty characters is the longest accepted line; 81 fails below unless the extra character is a
  // trailing blank.
  const std::string eighty(80, 'x');
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"CR LF",
       "smtp.example.org\r\nbuero\r\ngeheim\r\n587\r\nbuero@example.org\r\nantwort@example.org\r\n",
       six},
      {"LF alone, no final line end",
       "smtp.example.org\nbuero\ngeheim\n587\nbuero@example.org\nantwort@example.org", six},
      {"CR alone",
       "smtp.example.org\rbuero\rgeheim\r587\rbuero@example.org\rantwort@example.org\r", six},
      {"a byte order mark before the first value",
       "\xEF\xBB\xBFsmtp.example.org\r\nbuero\r\ngeheim\r\n587\r\nbuero@example.org\r\n"
       "antwort@example.org\r\n",
       six},
      {"mixed line ends",
       "smtp.example.org\r\nbuero\ngeheim\r587\nbuero@example.org\r\nantwort@example.org\n", six},
      {"trailing blanks go, leading blanks stay",
       "smtp.example.org   \n  buero\ngeheim \n587\nbuero@example.org\nantwort@example.org  \n",
       {"smtp.example.org", "  buero", "geheim", "587", "buero@example.org",
        "antwort@example.org"}},
      {"an empty password is a value", "h\nu\n\n25\nf\nb\n", {"h", "u", "", "25", "f", "b"}},
      {"lines after the sixth are not used",
       "h\nu\np\n25\nf\nb\nextra\n\n",
       {"h", "u", "p", "25", "f", "b"}},
      {"80 characters fit", "h\nu\n" + eighty + "\n25\nf\nb\n", {"h", "u", eighty, "25", "f", "b"}},
      {"81 with trailing blanks fit",
       "h\nu\n" + eighty + " \n25\nf\nb\n",
       {"h", "u", eighty, "25", "f", "b"}},
  };
  for (const Case& c : cases) {
    SettingsRead read = ParseConnectionSettings(c.text, "C:\\LUMO\\CMail\\Verbindung.dat");
    // A failed parse prints the problem text, which says what the parser objected to.
    ASSERT_TRUE(read.settings) << c.what << ": " << read.problem;
    EXPECT_EQ(Values(*read.settings), c.values) << c.what;
  }
}

// Problem texts use CR LF between lines and name the path exactly as given, so they are compared
// byte for byte.
TEST(ConnectionSettingsTest, WhatCannotBeUsedIsNamed) {
  struct Case {
    const char* what;
    std::string text;
    std::string problem;
  };
  // An empty text names all six missing values; four lines name only the fifth and sixth; an
  // 81-character line is rejected by number and name instead of being cut.
  const Case cases[] = {
      {"empty", "",
       "Die Verbindungsdaten sind unvollständig:\r\nC:\\D\\CMail\\Verbindung.dat\r\n"
       "enthält 0 von 6 Zeilen.\r\nEs fehlen: Mail-Server, Benutzername, Passwort, Port, "
       "Absender-Adresse, Antwort-Adresse."},
      {"four lines", "h\r\nu\r\np\r\n25\r\n",
       "Die Verbindungsdaten sind unvollständig:\r\nC:\\D\\CMail\\Verbindung.dat\r\n"
       "enthält 4 von 6 Zeilen.\r\nEs fehlen: Absender-Adresse, Antwort-Adresse."},
      {"an over-long line would shift the values", "h\nu\n" + std::string(81, 'p') + "\n25\nf\nb\n",
       "Die Verbindungsdaten sind fehlerhaft:\r\nC:\\D\\CMail\\Verbindung.dat\r\n"
       "Zeile 3 (Passwort) ist länger als 80 Zeichen."},
  };
  for (const Case& c : cases) {
    SettingsRead read = ParseConnectionSettings(c.text, "C:\\D\\CMail\\Verbindung.dat");
    EXPECT_FALSE(read.settings) << c.what;
    EXPECT_EQ(read.problem, c.problem) << c.what;
  }
}

TEST(ConnectionSettingsTest, ReadsTheFileUnderTheDataDirectory) {
  testing::TempDir dir;
  std::string cDatver = dir.path().string() + "/";
  // With no CMail folder the problem names the path built as directory plus
  // "CMail/Verbindung.dat".
  EXPECT_EQ(ReadConnectionSettings(cDatver).problem,
            "Die Verbindungsdaten fehlen:\r\n" + cDatver +
                "CMail/Verbindung.dat\r\nist nicht vorhanden.");
  std::filesystem::create_directory(dir.file("cmail"));  // found without regard to case
  // Both the folder and the file name differ in case from CMail/Verbindung.dat, yet the file is
  // read.
  rt::MemoWrit(dir.file("cmail/verbindung.DAT"), "h\nu\np\n25\nf\nb\n");
  SettingsRead read = ReadConnectionSettings(cDatver);
  ASSERT_TRUE(read.settings);
  EXPECT_EQ(read.settings->cSend_Back, "b");
}

TEST(ConnectionSettingsTest, AFileKeptElsewhereIsReadThroughItsLinkButNoFifo) {
  testing::TempDir dir;
  std::string cDatver = dir.path().string() + "/";
  std::filesystem::create_directory(dir.file("CMail"));
  const std::string link = dir.file("CMail/Verbindung.dat");
  rt::MemoWrit(dir.file("elsewhere.dat"), "h\nu\np\n25\nf\nb\n");
  // The link sits where the file is expected, while its target lies outside CMail.
  std::filesystem::create_symlink(dir.file("elsewhere.dat"), link);
  SettingsRead read = ReadConnectionSettings(cDatver);
  ASSERT_TRUE(read.settings) << read.problem;
  EXPECT_EQ(read.settings->cSend_Host, "h");

  // A link to a FIFO is refused at once instead of waiting for a writer.
  std::filesystem::remove(link);
  // Opening a FIFO for reading blocks until a writer appears, which is what the read must avoid.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.file("fifo"), link);
  // The problem names the link's path, not the FIFO it points to.
  EXPECT_EQ(ReadConnectionSettings(cDatver).problem,
            "Die Verbindungsdaten lassen sich nicht lesen:\r\n" + link +
                "\r\nDas ist keine gewöhnliche Datei.");
}

}  // namespace
}  // namespace kalvento::mail
