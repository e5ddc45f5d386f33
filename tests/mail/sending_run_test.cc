#include "mail/sending_run.h"

#include <sys/stat.h>

#include "tests/mail/dispatcher_test_support.h"
#include "tests/support/unprivileged_user.h"

namespace kalvento::mail {
namespace {

namespace fs = std::filesystem;
using rt::Clock;
using testing::Shown;

const std::string kOutboxList = "\r\nMailAusgang\r\nDiese Mails sind zu versenden:";
const std::string kNoFailures = "\r\nFailure-Ordner ist leer.";
using testing::kCloseTitle;
using testing::kMailTitle;
using testing::kProgressTitle;
const std::string kNoAnswer =
    "Probleme beim Senden!\r\nVermutlich:\r\nKeine Rückmeldung vom Mail-Server.";

class SendingRunTest : public testing::DispatcherTest {
 protected:
  // The description the run shows for a job of the outbox.
  std::string Description(const std::string& name, const std::string& to,
                          const std::string& subject, const std::string& body,
                          const std::string& attachment) const {
    return data_ + "CMail\\Ausgang\\" + name + " : \r\n\r\nDiese Mail geht an: \r\n" + to +
           "\r\nBetreff: \r\n" + subject + "\r\nText: \r\n" + body + "\r\nAnhang: \r\n" +
           attachment;
  }
};

TEST_F(SendingRunTest, AnAcceptedMailIsFiledInItsOrdersSentFolder) {
  Job("123456_0001.ausg", "empf@example.org|||Ihr Formular|||Guten Tag|||C:\\Formulare\\x.pdf");
  Plan("accepted");
  RunDispatcherOnce();

  const std::string result = data_ + "CMail\\Ausgang\\123456_0001.result";
  EXPECT_EQ(
      CallArgs(1),
      (std::vector<std::string>{
          "-host:buero:geheim@smtp.example.org:587", "-starttls", "-to:empf@example.org",
          "-from:buero@example.org", "-reply-to:antwort@example.org", "-subject:Ihr Formular",
          "-body:Guten Tag", "-a:C:\\Formulare\\x.pdf", "-dsn:SFD", "-mdn", "-results:" + result}));
  EXPECT_EQ(rt::MemoRead(dir_ + "/CL_CMail.txt"),
            "-host:buero:geheim@smtp.example.org:587 -starttls -to:empf@example.org "
            "-from:buero@example.org -reply-to:antwort@example.org \"-subject:Ihr Formular\" "
            "\"-body:Guten Tag\" \"-a:C:\\Formulare\\x.pdf\" -dsn:SFD \"-mdn\" \"-results:" +
                result + "\"");
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/CL_CMail.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_FALSE(Has("CMail/Ausgang/123456_0001.result"));
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/123456/123456_0001.ausg")),
            "empf@example.org|||Ihr Formular|||Guten Tag|||C:\\Formulare\\x.pdf");
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/123456/123456_0001.result")),
            "{\"status\": \"accepted\"}\n");

  EXPECT_EQ(outboxBefore_, kOutboxList + "\r\n123456_0001.ausg");
  EXPECT_EQ(outboxAfter_, kOutboxList + "\r\n123456_0001.ausg - erledigt!");
  EXPECT_EQ(failureAfter_, kNoFailures);
  EXPECT_EQ(shown_, (std::vector<Shown>{
                        {kProgressTitle, 800, 600, "123456_0001.ausg\r\n", false},
                        {kMailTitle, 800, 600,
                         Description("123456_0001.ausg", "empf@example.org", "Ihr Formular",
                                     "Guten Tag", "C:\\Formulare\\x.pdf"),
                         false},
                        {kCloseTitle, 400, 200, "alle Sendungen erledigt!" + kNoFailures, false},
                    }));
  // Window building (two views), progress window and its 5 s, the new sent
  // folder's 1 s, the mail's ten seconds, 10 s after the client, 2.5 s before
  // the next pass, the closing message.
  EXPECT_EQ(Sleeps(),
            (std::vector<long long>{10, 10, 10, 10,    10,    10,   10, 10, 10, 5000, 1000,
                                    10, 10, 10, 10000, 10000, 2500, 10, 10, 10, 10000}));
  EXPECT_EQ(clock_.outsideWaits(), (std::vector<Clock::Duration>{std::chrono::minutes(10)}));
}

TEST_F(SendingRunTest, AFailedMailGoesToTheFailureFolderAndIsListed) {
  Job("123456_0001.ausg", "empf@example.org");
  Put("CMail/Ausgang/Failure/123456_0001.result", "old result");
  Plan("failure");
  RunDispatcherOnce();

  EXPECT_FALSE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0001.ausg"));
  EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/Failure/123456_0001.result")),
            "{\"status\": \"failure\"}\n");
  // The defaults of a job that names only its recipient, in Windows-1252.
  std::vector<std::string> args = CallArgs(1);
  ASSERT_EQ(args.size(), 11u);
  EXPECT_EQ(args[5], "-subject:Formular f\xFCr Sterbefall");
  EXPECT_EQ(args[6], "-body:Formular f\xFCr Sterbefall im Anhang");
  EXPECT_EQ(args[7], "-a:");

  EXPECT_EQ(outboxAfter_, kOutboxList + "\r\n123456_0001.ausg - erledigt!");
  EXPECT_EQ(failureAfter_, "Fehler im Failure-Ordner:\r\n123456_0001.ausg - FEHLER");
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2],
            (Shown{kCloseTitle, 400, 400,
                   "alle Sendungen erledigt!\r\nABER:\r\nFehler im Failure-Ordner.\r\nACHTUNG:"
                   "\r\nFehler im Failure-Ordner:\r\n123456_0001.ausg - Fehler",
                   true}));
}

TEST_F(SendingRunTest, AFailureIsAppendedToAFailureListThatIsNoPlaceholder) {
  Put("CMail/Ausgang/Failure/999999_1.ausg", "x@example.org");
  Job("123456_0001.ausg", "empf@example.org");
  Plan("failure");
  RunDispatcherOnce();
  EXPECT_EQ(failureBefore_, "\r\nACHTUNG:\r\nFehler im Failure-Ordner:\r\n999999_1.ausg - Fehler");
  EXPECT_EQ(failureAfter_, failureBefore_ + "\r\n123456_0001.ausg - FEHLER");
}

TEST_F(SendingRunTest, AResultWithNeitherStatusIsSentAgainThreeTimesAndThenFiledAsFailed) {
  Job("123456_0001.ausg", "empf@example.org");
  Plan("neither");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 4);
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0001.ausg"));
  EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/Failure/123456_0001.result")),
            "{\"status\": \"queued\"}\n");
  EXPECT_EQ(failureAfter_, "Fehler im Failure-Ordner:\r\n123456_0001.ausg - FEHLER");
  EXPECT_EQ(std::count(clock_.sleeps().begin(), clock_.sleeps().end(), Clock::Duration(2500)), 4);
}

TEST_F(SendingRunTest, ASecondAnswerIsTakenWhenTheFirstHadNeitherStatus) {
  Job("123456_0001.ausg", "empf@example.org");
  Plan("neither accepted");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 2);
  EXPECT_TRUE(Has("CMail/gesendet/123456/123456_0001.ausg"));
}

TEST_F(SendingRunTest, NoResultFileEndsTheRunAndLeavesTheJobs) {
  Job("123456_0001.ausg", "empf@example.org");
  Job("123456_0002.ausg", "zwei@example.org");
  Plan("none");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0002.ausg"));
  EXPECT_EQ(outboxAfter_, outboxBefore_);
  EXPECT_EQ(failureAfter_, kNoFailures);
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2], (Shown{kCloseTitle, 500, 500, kNoAnswer, true}));
  // 10 s after the client and 10 s more; no pause before a next pass.
  std::vector<long long> sleeps = Sleeps();
  std::vector<long long> tail(sleeps.end() - 5, sleeps.end());
  EXPECT_EQ(tail, (std::vector<long long>{10000, 10000, 10, 10, 10}));
}

TEST_F(SendingRunTest, AClientThatHangsIsKilledAfterTenMinutes) {
  Job("123456_0001.ausg", "empf@example.org");
  Plan("hang");
  RunDispatcherOnce();
  EXPECT_TRUE(Has("CMail/hanging"));
  EXPECT_EQ(clock_.outsideWaits(), (std::vector<Clock::Duration>{std::chrono::minutes(10)}));
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2], (Shown{kCloseTitle, 500, 500,
                              kNoAnswer + "\r\nDas Mail-Programm lief länger als 10 Minuten und "
                                          "wurde beendet.",
                              true}));
}

TEST_F(SendingRunTest, TwoJobsOfOneOrderCreateTheFolderOnce) {
  Job("123456_0001.ausg", "eins@example.org");
  Job("123456_0002.ausg", "zwei@example.org");
  Plan("accepted");
  RunDispatcherOnce();
  EXPECT_TRUE(Has("CMail/gesendet/123456/123456_0001.ausg"));
  EXPECT_TRUE(Has("CMail/gesendet/123456/123456_0002.result"));
  EXPECT_EQ(std::count(clock_.sleeps().begin(), clock_.sleeps().end(), Clock::Duration(1000)), 1);
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n123456_0001.ausg - erledigt!\r\n123456_0002.ausg - erledigt!");
  ASSERT_EQ(shown_.size(), 5u);
  EXPECT_EQ(shown_[0].text, "123456_0001.ausg\r\n123456_0002.ausg\r\n");
  EXPECT_EQ(shown_[2].text, "123456_0002.ausg\r\n");
  // The log keeps the last mail only.
  EXPECT_NE(rt::MemoRead(dir_ + "/CL_CMail.txt").find("-to:zwei@example.org "), std::string::npos);
}

TEST_F(SendingRunTest, EachJobIsMarkedOnItsOwnLine) {
  // The second name is the end of the first one's line.
  Job("0123456_1.ausg", "eins@example.org");
  Job("123456_1.ausg", "zwei@example.org");
  Plan("accepted");
  RunDispatcherOnce();
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n0123456_1.ausg - erledigt!\r\n123456_1.ausg - erledigt!");
}

TEST_F(SendingRunTest, AMoveThatFailsStopsTheRunAndLosesNothing) {
  Job("123456_0001.ausg", "eins@example.org");
  Job("123456_0002.ausg", "zwei@example.org");
  Plan("accepted");
  fs::create_directories(File("CMail/gesendet/123456"));
  for (const std::string& folder : {std::string(), std::string("/data"), std::string("/data/CMail"),
                                    std::string("/data/CMail/Ausgang")}) {
    ::chmod((dir_ + folder).c_str(), 0777);
  }
  ::chmod(File("CMail/gesendet/123456").c_str(), 0555);
  {
    kalvento::testing::UnprivilegedUser user;
    RunDispatcherOnce();
  }
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.result"));
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0002.ausg"));
  EXPECT_FALSE(Has("CMail/gesendet/123456/123456_0001.ausg"));
  EXPECT_EQ(outboxAfter_, outboxBefore_);
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2],
            (Shown{kCloseTitle, 500, 500,
                   "Probleme beim Senden!\r\nDie Datei\r\n" + data_ +
                       "CMail\\Ausgang\\123456_0001.ausg\r\nkonnte nicht nach\r\n" + data_ +
                       "CMail\\gesendet\\123456\\123456_0001.ausg\r\nverschoben werden:\r\n"
                       "Keine Berechtigung. (Permission denied)\r\nDer Sendelauf wurde angehalten.",
                   true}));
}

TEST_F(SendingRunTest, ShellMetacharactersAndBlanksReachTheClientAsTheElevenArguments) {
  Put("CMail/Verbindung.dat",
      "smtp.example.org; touch host\r\n buero $(touch user)\r\nge heim|touch pw&\r\n587 > port\r\n"
      "`touch from` a@b.de\r\n\"b@c.de\" 'x'\r\n");
  const std::string to = "a b@example.org; touch to";
  const std::string subject = "$(touch subject) \"quoted\" 'single' `touch tick`";
  const std::string body = "Zeile 1 & touch body\r\nZeile 2 | touch pipe > out";
  const std::string attachment = "C:\\Meine Dateien\\a b;c.pdf";
  Job("123456_0001.ausg", to + "|||" + subject + "|||" + body + "|||" + attachment);
  Plan("accepted");
  RunDispatcherOnce();
  EXPECT_EQ(
      CallArgs(1),
      (std::vector<std::string>{
          "-host: buero $(touch user):ge heim|touch pw&@smtp.example.org; touch host:587 > port",
          "-starttls", "-to:" + to, "-from:`touch from` a@b.de", "-reply-to:\"b@c.de\" 'x'",
          "-subject:" + subject, "-body:" + body, "-a:" + attachment, "-dsn:SFD", "-mdn",
          "-results:" + data_ + "CMail\\Ausgang\\123456_0001.result"}));
  // Nothing else ran: no file the texts name appeared anywhere.
  for (const char* made :
       {"host", "user", "pw", "port", "from", "to", "subject", "tick", "body", "pipe", "out"}) {
    EXPECT_FALSE(fs::exists(dir_ + "/" + made)) << made;
    EXPECT_FALSE(fs::exists(data_ + made)) << made;
    EXPECT_FALSE(fs::exists(data_ + "CMail/" + made)) << made;
  }
  EXPECT_TRUE(Has("CMail/gesendet/123456/123456_0001.ausg"));
}

TEST_F(SendingRunTest, MissingSettingsSendNothing) {
  fs::remove(File("CMail/Verbindung.dat"));
  Job("123456_0001.ausg", "empf@example.org");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 0);
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_EQ(
      shown_,
      (std::vector<Shown>{{kCloseTitle, 500, 500,
                           "Probleme beim Senden!\r\nDie Verbindungsdaten fehlen:\r\n" + data_ +
                               "CMail\\Verbindung.dat\r\nist nicht vorhanden.\r\nEs wurde "
                               "nichts gesendet.",
                           true}}));
}

TEST_F(SendingRunTest, AJobThatCannotBeSentIsFiledAsFailedWithAResultOfItsOwn) {
  Job("123456_0001.AUSG", "empf@example.org");
  Job("123456_0002.ausg", "");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 0);
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0001.AUSG"));
  EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/Failure/123456_0001.result")),
            "{\r\n  \"status\": \"failure\",\r\n  \"reason\": \"Die Endung ist nicht „.ausg“ "
            "in Kleinbuchstaben.\"\r\n}\r\n");
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0002.ausg"));
  EXPECT_EQ(
      rt::MemoRead(File("CMail/Ausgang/Failure/123456_0002.result")),
      "{\r\n  \"status\": \"failure\",\r\n  \"reason\": \"Die Auftragsdatei ist leer.\"\r\n}\r\n");
  EXPECT_EQ(failureAfter_,
            "Fehler im Failure-Ordner:\r\n123456_0001.AUSG - FEHLER\r\n123456_0002.ausg - FEHLER");
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n123456_0001.AUSG - erledigt!\r\n123456_0002.ausg - erledigt!");
  EXPECT_EQ(Sleeps(), (std::vector<long long>{10, 10, 10, 10, 10, 10, 10, 10, 10, 5000, 2500, 10,
                                              10, 10, 5000, 2500, 10, 10, 10}));
}

TEST_F(SendingRunTest, AJobThatArrivesDuringTheRunIsSentAndMarkedOnALineOfItsOwn) {
  Job("123456_0001.ausg", "eins@example.org");
  Plan("accepted");
  bool dropped = false;
  duringPause_ = [&](Clock::Duration d) {
    if (d == Clock::Duration(5000) && !dropped) {
      dropped = true;
      Job("777777_0001.ausg", "neu@example.org");
    }
  };
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 2);
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n123456_0001.ausg - erledigt!\r\n777777_0001.ausg - erledigt!");
  EXPECT_TRUE(Has("CMail/gesendet/777777/777777_0001.ausg"));
}

TEST_F(SendingRunTest, TheProgressWindowsOkClosesOnlyThatWindow) {
  Job("123456_0001.ausg", "eins@example.org");
  Plan("accepted");
  std::shared_ptr<rt::ui::XbpDialog> progress;
  bool hiddenDuringMail = false;
  duringPause_ = [&](Clock::Duration d) {
    if (d == Clock::Duration(5000)) {
      progress = FindWindow(kProgressTitle);
      rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {}, Button(progress, "OK"));
    } else if (d == Clock::Duration(10000) && progress &&
               progress->status() == rt::ui::kStatusCreate) {
      hiddenDuringMail = !progress->IsVisible();
    }
  };
  RunDispatcherOnce();
  EXPECT_TRUE(hiddenDuringMail);
  EXPECT_TRUE(Has("CMail/gesendet/123456/123456_0001.ausg"));
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n123456_0001.ausg - erledigt!");  // the dispatcher stayed
}

TEST_F(SendingRunTest, AnEmptyOutboxShowsTheClosingMessageOnly) {
  RunDispatcherOnce();
  EXPECT_EQ(shown_, (std::vector<Shown>{
                        {kCloseTitle, 400, 200, "alle Sendungen erledigt!" + kNoFailures, false}}));
  EXPECT_EQ(Calls(), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/CL_CMail.txt"));
}

TEST_F(SendingRunTest, AClientThatCannotBeStartedStopsTheRun) {
  fs::remove(File("CMail/cmail.exe"));
  Job("123456_0001.ausg", "eins@example.org");
  RunDispatcherOnce();
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2],
            (Shown{kCloseTitle, 500, 500,
                   "Probleme beim Senden!\r\nDas Mail-Programm\r\n" + data_ +
                       "CMail\\cmail.exe\r\nließ sich nicht starten:\r\nDie Datei oder ihr Ordner "
                       "fehlt. (No such file or directory)",
                   true}));
}

}  // namespace
}  // namespace kalvento::mail
