// End to end: the dispatcher sends two jobs of one order through cmail, put
// into its data directory as "CMail\cmail.exe", to a local SMTP server.
#include <gmock/gmock.h>
#include <stdlib.h>

#include "tests/mail/dispatcher_test_support.h"
#include "tests/tools/cmail/test_mail_server.h"

namespace kalvento::mail {
namespace {

namespace fs = std::filesystem;
using cmail::testing::ReadFile;
using cmail::testing::TestCertificate;
using cmail::testing::TestMailServer;
using ::testing::HasSubstr;

// Uses the dispatcher fixture unchanged.
class CmailDispatcherTest : public testing::DispatcherTest {};

TEST_F(CmailDispatcherTest, TwoJobsOfOneOrderArriveAndAreFiledAsSent) {
  TestCertificate certificate(dir_, "server");
  // SSL_CERT_FILE names this test certificate as the trusted set. KALVENTO_DRIVE_C maps drive C:
  // onto dir_/c.
  TestMailServer server(fs::path(dir_) / "store", {&certificate});
  ::setenv("SSL_CERT_FILE", certificate.cert.c_str(), 1);
  ::setenv("KALVENTO_DRIVE_C", (dir_ + "/c").c_str(), 1);
  // The connection file holds CRLF-separated lines. The assertions expect the fifth as sender and
  // the sixth as reply-to, and the server listens on the port in the fourth.
  Put("CMail/Verbindung.dat", "127.0.0.1\r\nmailer\r\nsecret\r\n" + std::to_string(server.port()) +
                                  "\r\nbuero@example.org\r\nantwort@example.org\r\n");
  fs::create_directories(dir_ + "/c/Formulare");
  // The attachment is written under dir_/c, so the job can name it as C:\Formulare\Sterbefall
  // Huber.pdf.
  rt::MemoWrit(dir_ + "/c/Formulare/Sterbefall Huber.pdf", "%PDF-1.4 Huber");
  // Fields are separated by |||. The assertions read them as recipient, subject, body with a CRLF
  // inside it, and attachment path.
  Job("123456_0001.ausg",
      "anna@example.org|||Ihr Formular|||Guten Tag\r\nanbei das Formular.|||"
      "C:\\Formulare\\Sterbefall Huber.pdf");
  // Only a recipient is given, so subject and body come from the job's defaults.
  Job("123456_0002.ausg", "bernd@example.org");

  RunDispatcherOnce();

  ::unsetenv("KALVENTO_DRIVE_C");
  auto messages = server.Messages();
  // One stored message per job, in job order.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(ReadFile(messages[0] / "to"), "anna@example.org");
  EXPECT_EQ(ReadFile(messages[0] / "from"), "buero@example.org");
  EXPECT_EQ(ReadFile(messages[0] / "reply-to"), "antwort@example.org");
  EXPECT_EQ(ReadFile(messages[0] / "subject"), "Ihr Formular");
  EXPECT_EQ(ReadFile(messages[0] / "body"), "Guten Tag\r\nanbei das Formular.");
  EXPECT_EQ(ReadFile(messages[0] / "attachment.bin"), "%PDF-1.4 Huber");
  EXPECT_EQ(ReadFile(messages[0] / "attachment-filename"), "Sterbefall Huber.pdf");
  // Read receipts are requested to the sender's address.
  EXPECT_EQ(ReadFile(messages[0] / "disposition-notification-to"), "buero@example.org");
  // The job's defaults, Windows-1252 on the command line, arrive as text.
  EXPECT_EQ(ReadFile(messages[1] / "to"), "bernd@example.org");
  EXPECT_EQ(ReadFile(messages[1] / "subject"), "Formular für Sterbefall");
  EXPECT_EQ(ReadFile(messages[1] / "body"), "Formular für Sterbefall im Anhang\r\n");
  // Each job and its result leave Ausgang for gesendet/123456, the order number before the
  // underscore.
  for (const std::string name : {"123456_0001", "123456_0002"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Has("CMail/Ausgang/" + name + ".ausg"));
    EXPECT_FALSE(Has("CMail/Ausgang/" + name + ".result"));
    EXPECT_TRUE(Has("CMail/gesendet/123456/" + name + ".ausg"));
    EXPECT_THAT(rt::MemoRead(File("CMail/gesendet/123456/" + name + ".result")),
                HasSubstr("\"status\": \"accepted\""));
  }
  // No copy lands in the failure folder.
  EXPECT_FALSE(fs::exists(File("CMail/Ausgang/Failure/123456_0001.ausg")));
  // The outbox listing ends with both jobs marked done.
  EXPECT_EQ(outboxAfter_,
            "\r\nMailAusgang\r\nDiese Mails sind zu versenden:"
            "\r\n123456_0001.ausg - erledigt!\r\n123456_0002.ausg - erledigt!");
}

}  // namespace
}  // namespace kalvento::mail
