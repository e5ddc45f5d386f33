// The client sends real mail to a local SMTP server (STARTTLS and a login
// required); the tests compare what the server stored with what went in.
#include <string>
#include <vector>

#include "tests/tools/cmail/cmail_test_fixture.h"

namespace kalvento::cmail::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Byte i is (i * 7 + i / 256) % 256. Since 7 is odd, each block of 256 bytes holds every byte
// value once, NUL, CR and LF included. i / 256 shifts each later block, so i = 256 gives 1793 %
// 256 = 1 where i = 0 gave 0.
std::string AllByteValues(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) % 256));
  return bytes;
}

// Adds nothing to CmailTest: each test gets a fresh folder and SSL_CERT_FILE set to the trusted
// certificate.
class CmailSendTest : public CmailTest {};

// Each case sends one mail and compares every stored part with the input. Messages accumulate on
// the one server, so case i must leave exactly i + 1 stored.
TEST_F(CmailSendTest, SubjectBodyAndAttachmentArriveAsTheyWentIn) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  struct Case {
    const char* name;
    std::string subject;  // bytes on the command line
    std::string body;
    std::string fileName;
    // 0 gives an empty attachment file, which must still arrive as an attachment.
    size_t attachmentSize;
    std::string expectedSubject;  // as the server's parser decodes it (UTF-8)
    std::string expectedBody;
    std::string expectedFileName;
  };
  // Much longer than a quoted-printable line may be, so it must be broken on the wire and joined
  // again by the server's parser.
  const std::string longLine(200, 'x');
  // The Windows-1252 case passes bytes that are not UTF-8; the expected texts show them read as
  // Windows-1252, for example \xfc as ü and \x80 as €. In the LF case the body's bare line ends
  // arrive as CRLF.
  const std::vector<Case> cases = {
      {"UTF-8", "Grüße aus Köln", "Hallo Anna,\r\nanbei die Übersicht.\r\n", "Übersicht.pdf", 3000,
       "Grüße aus Köln", "Hallo Anna,\r\nanbei die Übersicht.\r\n", "Übersicht.pdf"},
      {"Windows-1252", "Formular f\xfcr Sterbefall", "Formular f\xfcr Sterbefall im Anhang \x80 5",
       "Beleg \xc4nderung.pdf", 1, "Formular für Sterbefall",
       "Formular für Sterbefall im Anhang € 5", "Beleg Änderung.pdf"},
      {"quoted-printable pitfalls",
       "Ein recht langer Betreff mit vielen Worten, der in der Kopfzeile gefaltet werden muss, "
       "damit keine Zeile zu lang wird",
       ".\r\n.Punkt am Anfang\r\nGleich = 3D und Ende mit Blank \r\n\tTab\t\r\n" + longLine,
       "report.txt", 0,
       "Ein recht langer Betreff mit vielen Worten, der in der Kopfzeile gefaltet werden muss, "
       "damit keine Zeile zu lang wird",
       ".\r\n.Punkt am Anfang\r\nGleich = 3D und Ende mit Blank \r\n\tTab\t\r\n" + longLine,
       "report.txt"},
      {"long subject beyond ASCII, LF line ends",
       "Ärger über Öffnungszeiten – ÄÖÜäöüß ÄÖÜäöüß ÄÖÜäöüß € ✓ — Größenänderung",
       "erste Zeile\nzweite Zeile\n",
       "Sterbefall-Formular für Familie Müller-Lüdenscheidt, März.pdf", 257,
       "Ärger über Öffnungszeiten – ÄÖÜäöüß ÄÖÜäöüß ÄÖÜäöüß € ✓ — Größenänderung",
       "erste Zeile\r\nzweite Zeile\r\n",
       "Sterbefall-Formular für Familie Müller-Lüdenscheidt, März.pdf"},
      // Read and sent in pieces; the base64 lines run on across them.
      {"attachment of several pieces", "Scan", "Scan im Anhang", "scan.tif", 200003, "Scan",
       "Scan im Anhang", "scan.tif"},
  };
  // i names the job and result file and gives the expected message count.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string attachment = AllByteValues(c.attachmentSize);
    Job job = JobFor(server, "job" + std::to_string(i));
    job.subject = c.subject;
    job.body = c.body;
    // The file name is written as it stands, Windows-1252 bytes included, so the client reads the
    // name from the path.
    job.attachment = WriteFile(c.fileName, attachment);

    auto run = Send(job);

    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    std::string result = ReadFile(job.results);
    EXPECT_THAT(result, HasSubstr("\"status\": \"accepted\""));
    EXPECT_THAT(result, Not(HasSubstr("failure")));
    // This is an ASSERT so that back() below is never taken when no message was stored.
    ASSERT_EQ(server.Messages().size(), i + 1);
    auto stored = server.Messages().back();
    EXPECT_EQ(ReadFile(stored / "subject"), c.expectedSubject);
    EXPECT_EQ(ReadFile(stored / "body"), c.expectedBody);
    EXPECT_EQ(ReadFile(stored / "attachment.bin"), attachment);
    EXPECT_EQ(ReadFile(stored / "attachment-filename"), c.expectedFileName);
    // An empty defects file means the server's parser found nothing malformed in the message.
    EXPECT_EQ(ReadFile(stored / "defects"), "");
    EXPECT_EQ(ReadFile(stored / "from"), "buero@example.org");
    EXPECT_EQ(ReadFile(stored / "to"), "anna@example.org");
    EXPECT_EQ(ReadFile(stored / "reply-to"), "antwort@example.org");
    // This header is asked for by -mdn, and its address is the sender's.
    EXPECT_EQ(ReadFile(stored / "disposition-notification-to"), "buero@example.org");
    EXPECT_EQ(ReadFile(stored / "mime-version"), "1.0");
    // The result reports the same Message-ID that the server stored.
    EXPECT_THAT(result, HasSubstr("\"message_id\": \"" + ReadFile(stored / "message-id") + "\""));
    // The password appears only in the -host: argument and must not reach the raw message.
    EXPECT_THAT(ReadFile(stored / "raw.eml"), Not(HasSubstr("secret")));
    EXPECT_THAT(result, Not(HasSubstr("secret")));
  }
}

TEST_F(CmailSendTest, LongDisplayNameStaysWithinTheLineLimit) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  std::string name;
  // 200 copies of "Anna" joined by single blanks: 200 * 4 + 199 = 999 characters, far past one
  // header line, so the To header must be folded.
  for (int i = 0; i < 200; ++i) name += (i == 0 ? "" : " ") + std::string("Anna");
  Job job = JobFor(server);
  job.to = name + " <anna@example.org>";

  auto run = Send(job);

  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  auto stored = server.Messages().at(0);
  EXPECT_EQ(ReadFile(stored / "defects"), "");
  // Unfolded, the name must come back unchanged.
  EXPECT_EQ(ReadFile(stored / "to"), name + " <anna@example.org>");
}

TEST_F(CmailSendTest, AttachmentTypeFollowsTheExtension) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  // Bescheid.PDF checks that the extension is matched regardless of case; a name without an
  // extension falls back to application/octet-stream.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bescheid.PDF", "application/pdf"},
      {"foto.jpg", "image/jpeg"},
      {"liste.csv", "text/csv"},
      {"tabelle.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ohne-endung", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    Job job = JobFor(server);
    job.attachment = WriteFile(name, "inhalt");
    auto run = Send(job);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(ReadFile(server.Messages().back() / "attachment-type"), type);
  }
}

// The default Job has an empty attachment value, so this sends with -a: given but empty.
TEST_F(CmailSendTest, MailWithoutAttachmentIsPlainText) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  Job job = JobFor(server);
  job.body = "nur Text";
  auto run = Send(job);
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  auto stored = server.Messages().at(0);
  EXPECT_EQ(ReadFile(stored / "body"), "nur Text\r\n");
  EXPECT_FALSE(std::filesystem::exists(stored / "attachment.bin"));
  EXPECT_THAT(ReadFile(stored / "raw.eml"), HasSubstr("Content-Type: text/plain; charset=UTF-8"));
}

// The server is started with DSN on or off. Only when it offers DSN does the client add RET and
// ENVID to MAIL FROM and NOTIFY and ORCPT to each RCPT TO.
TEST_F(CmailSendTest, EnvelopeAsksForDeliveryNotificationsOnlyWhenTheServerOffersThem) {
  struct Case {
    bool offerDsn;
    std::string mailOptionsStart;
    std::string rcpt;
    // These are the two flags the result file must show.
    std::string resultFlags;
  };
  const std::vector<Case> cases = {
      {true, "RET=HDRS ENVID=",
       "anna@example.org NOTIFY=SUCCESS,FAILURE,DELAY ORCPT=RFC822;ANNA@EXAMPLE.ORG\n"
       "bernd@example.org NOTIFY=SUCCESS,FAILURE,DELAY ORCPT=RFC822;BERND@EXAMPLE.ORG",
       "\"dsn_offered\": true,\n  \"dsn_requested\": true"},
      {false, "", "anna@example.org\nbernd@example.org",
       "\"dsn_offered\": false,\n  \"dsn_requested\": false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offerDsn ? "DSN offered" : "no DSN");
    TestMailServer server(dir_.path() / (c.offerDsn ? "dsn" : "plain"), {&trusted_, c.offerDsn});
    Job job = JobFor(server);
    // The recipients are separated by a semicolon. The stored To header must list them separated
    // by a comma.
    job.to = "anna@example.org;bernd@example.org";

    auto run = Send(job);

    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    auto stored = server.Messages().at(0);
    EXPECT_EQ(ReadFile(stored / "envelope-from"), "buero@example.org");
    std::string options = ReadFile(stored / "mail-options");
    // Only the prefix is compared, because the ENVID value differs on every send.
    EXPECT_EQ(options.substr(0, c.mailOptionsStart.size()), c.mailOptionsStart);
    // The envelope id is the 32 hex digits of the Message-ID.
    EXPECT_EQ(options.size(), c.offerDsn ? c.mailOptionsStart.size() + 32 : 0u);
    // One line per RCPT TO. ORCPT carries the address in capitals, as the client sends it.
    EXPECT_EQ(ReadFile(stored / "rcpt"), c.rcpt);
    EXPECT_EQ(ReadFile(stored / "to"), "anna@example.org, bernd@example.org");
    EXPECT_THAT(ReadFile(job.results), HasSubstr(c.resultFlags));
  }
}

// -a: and -dsn: may be left out: no attachment, and no notification asked
// for even where the server offers them.
TEST_F(CmailSendTest, AttachmentAndNotificationsMayBeLeftOut) {
  // The server offers DSN here, so an empty mail-options shows that leaving out -dsn: is what
  // suppresses the request.
  TestMailServer server(dir_.path() / "store", {&trusted_, true});
  Job job = JobFor(server);
  std::vector<std::string> args;
  for (const std::string& a : SplitLikeDispatcher(job.CommandText())) {
    // rfind(prefix, 0) == 0 is a starts-with test, so only the -a: and -dsn: arguments are
    // dropped.
    if (a.rfind("-a:", 0) != 0 && a.rfind("-dsn:", 0) != 0) args.push_back(a);
  }
  auto run = Run(args);
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  auto stored = server.Messages().at(0);
  EXPECT_EQ(ReadFile(stored / "mail-options"), "");
  EXPECT_EQ(ReadFile(stored / "rcpt"), "anna@example.org");
  EXPECT_FALSE(std::filesystem::exists(stored / "attachment.bin"));
  // The result must report the offer separately from the request.
  EXPECT_THAT(ReadFile(job.results), HasSubstr("\"dsn_offered\": true,\n  \"dsn_requested\": false"));
}

// KALVENTO_DRIVE_C maps C: to the folder "c". The attachment path uses "daten" where the folder is
// "Daten", so the lookup must ignore case, and the name must be rejoined from the pieces the
// blanks split it into.
TEST_F(CmailSendTest, DosPathsWithBlanksArriveWholeThroughTheDriveMap) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  std::filesystem::create_directories(dir_.path() / "c" / "Daten" / "Formulare 2026");
  std::filesystem::create_directories(dir_.path() / "c" / "CMail" / "Ausgang");
  std::string attachment = AllByteValues(1000);
  WriteFile("c/Daten/Formulare 2026/Mein  Anhang.pdf", attachment);
  ::setenv("KALVENTO_DRIVE_C", (dir_.path() / "c").c_str(), 1);
  Job job = JobFor(server);
  // Split at its blanks by the dispatcher; the two blanks in a row are kept.
  job.attachment = "C:\\daten\\Formulare 2026\\Mein  Anhang.pdf";
  // The result path also goes through the drive map.
  job.results = "C:\\CMail\\Ausgang\\123456_1.result";

  auto run = Send(job);

  ::unsetenv("KALVENTO_DRIVE_C");
  // The variable is unset before this ASSERT, so a failing assertion cannot leave it set for later
  // tests.
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  auto stored = server.Messages().at(0);
  EXPECT_EQ(ReadFile(stored / "attachment.bin"), attachment);
  // The two blanks survive the split as an empty argument, and the client must rejoin the name
  // with both of them.
  EXPECT_EQ(ReadFile(stored / "attachment-filename"), "Mein  Anhang.pdf");
  EXPECT_THAT(ReadFile(dir_.path() / "c" / "CMail" / "Ausgang" / "123456_1.result"),
              HasSubstr("\"status\": \"accepted\""));
}

}  // namespace
}  // namespace kalvento::cmail::testing
