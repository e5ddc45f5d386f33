/*
 * Tests for a sending run that takes each job file from the outbox folder CMail/Ausgang, hands it
 * to a mail client as eleven arguments, and files it by the client's result: into
 * gesendet/<order>/, where the order is the name's part before the underscore, or into
 * Ausgang/Failure. Each test builds a data directory with Job and Put, sets the client's answers
 * with Plan, runs the dispatcher once, and then checks the client calls, the moved files, the two
 * view texts and the windows recorded in shown_. Some tests start a second dispatcher process or
 * switch to an unprivileged user. Those tests show that a job is sent once across workstations,
 * that nothing is lost when a move fails, and that every error is named in the closing message.
 */
#include "mail/sending_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <cstdio>
#include <fstream>
#include <set>

#include "tests/mail/dispatcher_test_support.h"
#include "tests/support/unprivileged_user.h"

// The process environment, passed unchanged to the spawned dispatcher processes so that they see
// the same settings as the test.
extern char** environ;

namespace kalvento::mail {
namespace {

namespace fs = std::filesystem;
using rt::Clock;
using testing::Shown;

// The fixed start of the outbox view. Each job is appended on its own line after a CR-LF, and " -
// erledigt!" is added to that line once the job is done.
const std::string kOutboxList = "\r\nMailAusgang\r\nDiese Mails sind zu versenden:";
// The failure view's text when the Failure folder holds nothing. Failure lines replace this text
// rather than being added to it, as the failure tests show.
const std::string kNoFailures = "\r\nFailure-Ordner ist leer.";
using testing::kCloseTitle;
using testing::kMailTitle;
using testing::kProgressTitle;
// The closing text used whenever the client left no usable result file: none, a FIFO, or a link.
const std::string kNoAnswer =
    "Probleme beim Senden!\r\nVermutlich:\r\nKeine Rückmeldung vom Mail-Server.";

// The fixture on top of the shared dispatcher test base. It adds helpers that read literal file
// names, build the expected description text, start another dispatcher process and collect the
// recipients.
class SendingRunTest : public testing::DispatcherTest {
 protected:
  // A file's text, its name taken literally (a backslash is no folder).
  std::string Literal(const std::string& relative) const {
    // Opened in binary mode so that CR-LF stays as written. A file that cannot be opened yields an
    // empty string.
    std::ifstream in(File(relative), std::ios::binary);
    // Reads the whole stream up to end of file.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The description the run shows for a job of the outbox.
  std::string Description(const std::string& name, const std::string& to,
                          const std::string& subject, const std::string& body,
                          const std::string& attachment) const {
    // Builds the description from data_, which ends with its own separator. For data_ "Q:\DATA\"
    // and the job 123456_0001.ausg, the text starts "Q:\DATA\CMail\Ausgang\123456_0001.ausg : ",
    // and the recipient, subject, body and attachment each follow a label line.
    return data_ + "CMail\\Ausgang\\" + name + " : \r\n\r\nDiese Mail geht an: \r\n" + to +
           "\r\nBetreff: \r\n" + subject + "\r\nText: \r\n" + body + "\r\nAnhang: \r\n" +
           attachment;
  }
  // A sending run on the data directory in a process of its own (another
  // workstation's dispatcher); what it prints goes to `output`.
  pid_t StartRunElsewhere(const std::string& output) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Redirects standard output (descriptor 1) of the child into `output`. O_TRUNC clears the
    // output of any earlier run.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The helper program's path is a compile-time macro, so the test spawns the built binary
    // directly and no shell is involved.
    std::string program = SENDING_RUN_PROCESS_PATH;
    // The child gets a single argument: the same data directory this process uses. Both
    // dispatchers therefore work on one outbox.
    char* argv[] = {program.data(), const_cast<char*>(data_.c_str()), nullptr};
    pid_t pid = 0;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // returns a value. The caller gets the pid either way.
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    // The file actions are used only during the spawn call, so they can be freed right after it.
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // The recipients the client was given, one entry per call.
  std::multiset<std::string> Recipients() const {
    // A multiset keeps duplicates, so a recipient sent twice shows up as an extra entry and fails
    // the comparison with the expected set.
    std::multiset<std::string> to;
    // Client calls are numbered from 1 up to Calls().
    for (int call = 1; call <= Calls(); ++call) {
      std::vector<std::string> args = CallArgs(call);
      // Index 2 is the "-to:" argument in the eleven-argument order. A call with fewer arguments
      // is recorded as "?" so that it still counts as an entry.
      to.insert(args.size() > 2 ? args[2] : "?");
    }
    return to;
  }
};

// Guards a test that waits on other processes: should they hang, the test
// process ends after a minute instead of waiting for ever.
struct HangGuard {
  // SIGALRM with its default action ends the whole test process, so a blocked open or waitpid
  // cannot hang the suite.
  HangGuard() { ::alarm(60); }
  // Cancels the pending alarm so that it cannot fire during a later test.
  ~HangGuard() { ::alarm(0); }
};

// Two dispatcher processes share one outbox of 20 jobs. The multiset check proves that each job
// reaches the client exactly once even while one dispatcher is blocked.
TEST_F(SendingRunTest, TwoDispatchersOnOneOutboxHandEachJobToTheClientOnce) {
  std::multiset<std::string> expected;
  for (int i = 1; i <= 20; ++i) {
    char name[32];
    // Names run from 100000_01.ausg to 100000_20.ausg, all in order 100000.
    std::snprintf(name, sizeof name, "100000_%02d.ausg", i);
    Job(name, "empf" + std::to_string(i) + "@example.org");
    expected.insert("-to:empf" + std::to_string(i) + "@example.org");
  }
  // The first mail waits at the gate until the other dispatcher is done.
  Plan("gate accepted");
  // The FIFO must exist before the dispatchers start, or the first client would find no gate to
  // wait on.
  ASSERT_EQ(::mkfifo(File("CMail/gate").c_str(), 0600), 0);
  HangGuard guard;
  const pid_t runs[] = {StartRunElsewhere(dir_ + "/run-0.txt"),
                        StartRunElsewhere(dir_ + "/run-1.txt")};
  // Opening a FIFO for writing blocks until a reader has it open. Returning here therefore means
  // one client is holding its job at the gate.
  int gate = ::open(File("CMail/gate").c_str(), O_WRONLY);  // the first client is at the gate
  ASSERT_GE(gate, 0);
  int status = 0;
  // The gated dispatcher cannot end while its client waits. The first child to end is therefore
  // the one that sent the other 19 jobs.
  const pid_t first = ::waitpid(-1, &status, 0);
  ASSERT_TRUE(first == runs[0] || first == runs[1]);
  // Records which output file belongs to the dispatcher that finished first.
  const int firstIndex = first == runs[0] ? 0 : 1;
  ::close(gate);
  // Reaps the gated dispatcher. This confirms that it ended once its client was released.
  ASSERT_EQ(::waitpid(runs[1 - firstIndex], &status, 0), runs[1 - firstIndex]);

  EXPECT_EQ(Recipients(), expected);
  // The one that finished first found the job at the gate held by the other
  // and named it; the other one ended when it had filed it.
  const std::string gated = CallArgs(1).at(2);  // "-to:empfN@example.org"
  char name[32];
  // substr(8) skips "-to:empf" (8 characters), and stoi stops at the "@". Recipient 7 thus gives
  // the name 100000_07.ausg.
  std::snprintf(name, sizeof name, "100000_%02d.ausg", std::stoi(gated.substr(8)));
  // The dispatcher that finished first printed "outbox empty" and then named the job held by the
  // other dispatcher with the note that it is being sent from another workstation.
  EXPECT_EQ(rt::MemoRead(dir_ + "/run-" + std::to_string(firstIndex) + ".txt"),
            "outbox empty\r\n" + std::string(name) +
                " - Diese Mail wird gerade an einem anderen Arbeitsplatz gesendet.\n");
  // The other dispatcher's output only needs to start with the empty-outbox line.
  EXPECT_TRUE(rt::MemoRead(dir_ + "/run-" + std::to_string(1 - firstIndex) + ".txt")
                  .starts_with("outbox empty"));
  for (int i = 1; i <= 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "100000_%02d", i);
    // Every job is filed in the sent folder with its result beside it, whichever process sent it.
    EXPECT_TRUE(Has("CMail/gesendet/100000/" + std::string(name) + ".ausg")) << name;
    EXPECT_TRUE(Has("CMail/gesendet/100000/" + std::string(name) + ".result")) << name;
  }
  size_t left = 0;
  // Only regular files count, so the Failure subfolder does not make the outbox look non-empty.
  for (const auto& e : fs::directory_iterator(File("CMail/Ausgang"))) left += e.is_regular_file();
  EXPECT_EQ(left, 0u);
}

// A dispatcher is killed while its client is still sending. The job stays taken until that client
// ends, and after that its accepted result is filed without a second send.
TEST_F(SendingRunTest, AJobOfAKilledDispatcherIsFreeOnceItsClientHasEnded) {
  Job("111111_1.ausg", "eins@example.org");
  Job("222222_1.ausg", "zwei@example.org");
  Plan("gate accepted");
  ASSERT_EQ(::mkfifo(File("CMail/gate").c_str(), 0600), 0);
  HangGuard guard;
  // The client outlives its dispatcher and comes back to this process.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t elsewhere = StartRunElsewhere(dir_ + "/run.txt");
  // Blocks until the client of the other dispatcher has the gate open, that is, until it is in the
  // middle of sending job 111111_1.
  int gate = ::open(File("CMail/gate").c_str(), O_WRONLY);  // the client is sending
  ASSERT_GE(gate, 0);
  ::kill(elsewhere, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(elsewhere, &status, 0), elsewhere);

  // While the client runs the job stays taken: this run sends the other one.
  RunDispatcherOnce();
  // One recipient comes from the killed run's client and the other from this run; neither appears
  // twice.
  EXPECT_EQ(Recipients(),
            (std::multiset<std::string>{"-to:eins@example.org", "-to:zwei@example.org"}));
  EXPECT_TRUE(Has("CMail/Ausgang/111111_1.ausg"));
  ASSERT_FALSE(shown_.empty());
  // The closing message is 400 by 400 and names the held job under HINWEIS, while the failure view
  // text stays the empty one.
  EXPECT_EQ(shown_.back(),
            (Shown{kCloseTitle, 400, 400,
                   "alle Sendungen erledigt!" + kNoFailures +
                       "\r\nHINWEIS:\r\n111111_1.ausg - Diese Mail wird gerade an einem anderen "
                       "Arbeitsplatz gesendet.",
                   true}));

  ::close(gate);
  // Reaps the client through the subreaper setting. A pid above zero means some child ended.
  ASSERT_GT(::waitpid(-1, &status, 0), 0);  // the client, done
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  // Its accepted result lies beside the job: filed, not sent again.
  shown_.clear();
  // A second run finds an accepted result next to the job. The call count stays at 2, which proves
  // the job was filed without being sent again.
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 2);
  EXPECT_TRUE(Has("CMail/gesendet/111111/111111_1.ausg"));
  EXPECT_TRUE(Has("CMail/gesendet/111111/111111_1.result"));
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(),
            (Shown{kCloseTitle, 400, 200, "alle Sendungen erledigt!" + kNoFailures, false}));
}

TEST_F(SendingRunTest, AnAcceptedMailIsFiledInItsOrdersSentFolder) {
  // A job's text holds up to four fields separated by "|||": recipient, subject, body and
  // attachment path.
  Job("123456_0001.ausg", "empf@example.org|||Ihr Formular|||Guten Tag|||C:\\Formulare\\x.pdf");
  Plan("accepted");
  RunDispatcherOnce();

  // The client is told to write its result next to the job, given as a path in backslash form
  // under data_.
  const std::string result = data_ + "CMail\\Ausgang\\123456_0001.result";
  // The eleven arguments in fixed order: host with credentials, starttls, to, from, reply-to,
  // subject, body, attachment, DSN, MDN and the result path.
  EXPECT_EQ(
      CallArgs(1),
      (std::vector<std::string>{
          "-host:buero:geheim@smtp.example.org:587", "-starttls", "-to:empf@example.org",
          "-from:buero@example.org", "-reply-to:antwort@example.org", "-subject:Ihr Formular",
          "-body:Guten Tag", "-a:C:\\Formulare\\x.pdf", "-dsn:SFD", "-mdn", "-results:" + result}));
  // The command log joins the arguments with blanks. Quotes depend on the argument's kind, not its
  // content: "-mdn" is quoted even though it has no blank, while "-to:" is not.
  EXPECT_EQ(rt::MemoRead(dir_ + "/CL_CMail.txt"),
            "-host:buero:geheim@smtp.example.org:587 -starttls -to:empf@example.org "
            "-from:buero@example.org -reply-to:antwort@example.org \"-subject:Ihr Formular\" "
            "\"-body:Guten Tag\" \"-a:C:\\Formulare\\x.pdf\" -dsn:SFD \"-mdn\" \"-results:" +
                result + "\"");
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/CL_CMail.txt").c_str(), &st), 0);
  // The log repeats the -host argument with its user and password part, and it must be readable by
  // its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_FALSE(Has("CMail/Ausgang/123456_0001.result"));
  // The job moves unchanged to gesendet/123456, the folder named for the part before the
  // underscore.
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/123456/123456_0001.ausg")),
            "empf@example.org|||Ihr Formular|||Guten Tag|||C:\\Formulare\\x.pdf");
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/123456/123456_0001.result")),
            "{\"status\": \"accepted\"}\n");

  // outboxBefore_ and outboxAfter_ are the outbox view's texts before and after the run. The done
  // mark is added to the job's own line.
  EXPECT_EQ(outboxBefore_, kOutboxList + "\r\n123456_0001.ausg");
  EXPECT_EQ(outboxAfter_, kOutboxList + "\r\n123456_0001.ausg - erledigt!");
  EXPECT_EQ(failureAfter_, kNoFailures);
  // A successful single job shows three windows in order: the progress list, the mail's
  // description, and the 400 by 200 closing message.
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
  // The only wait on the test clock is the ten-minute limit given to the client.
  EXPECT_EQ(clock_.outsideWaits(), (std::vector<Clock::Duration>{std::chrono::minutes(10)}));
}

TEST_F(SendingRunTest, AFailedMailGoesToTheFailureFolderAndIsListed) {
  Job("123456_0001.ausg", "empf@example.org");
  // A stale result in the Failure folder must be replaced by the new one, not kept.
  Put("CMail/Ausgang/Failure/123456_0001.result", "old result");
  Plan("failure");
  RunDispatcherOnce();

  EXPECT_FALSE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0001.ausg"));
  EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/Failure/123456_0001.result")),
            "{\"status\": \"failure\"}\n");
  // The defaults of a job that names only its recipient, in Windows-1252.
  std::vector<std::string> args = CallArgs(1);
  // A job that names only its recipient still produces all eleven arguments.
  ASSERT_EQ(args.size(), 11u);
  EXPECT_EQ(args[5], "-subject:Formular f\xFCr Sterbefall");
  EXPECT_EQ(args[6], "-body:Formular f\xFCr Sterbefall im Anhang");
  // No attachment field gives an empty "-a:" argument, not a missing one.
  EXPECT_EQ(args[7], "-a:");

  EXPECT_EQ(outboxAfter_, kOutboxList + "\r\n123456_0001.ausg - erledigt!");
  // The failure view marks the new entry "FEHLER", and the closing message lists the same file as
  // "Fehler".
  EXPECT_EQ(failureAfter_, "Fehler im Failure-Ordner:\r\n123456_0001.ausg - FEHLER");
  ASSERT_EQ(shown_.size(), 3u);
  // With a failure, the closing message grows to 400 by 400 and adds the ABER and ACHTUNG parts.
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
  // A failure list that is not the kNoFailures placeholder is kept as it stands.
  EXPECT_EQ(failureBefore_, "\r\nACHTUNG:\r\nFehler im Failure-Ordner:\r\n999999_1.ausg - Fehler");
  // The new entry is appended to the existing list instead of replacing it.
  EXPECT_EQ(failureAfter_, failureBefore_ + "\r\n123456_0001.ausg - FEHLER");
}

TEST_F(SendingRunTest, AResultWithNeitherStatusIsSentAgainThreeTimesAndThenFiledAsFailed) {
  Job("123456_0001.ausg", "empf@example.org");
  Plan("neither");
  RunDispatcherOnce();
  // One first call plus three repeats gives 4 calls when every result has neither status.
  EXPECT_EQ(Calls(), 4);
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0001.ausg"));
  EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/Failure/123456_0001.result")),
            "{\"status\": \"queued\"}\n");
  EXPECT_EQ(failureAfter_, "Fehler im Failure-Ordner:\r\n123456_0001.ausg - FEHLER");
  // Four 2.5 s pauses, one for each call made.
  EXPECT_EQ(std::count(clock_.sleeps().begin(), clock_.sleeps().end(), Clock::Duration(2500)), 4);
}

TEST_F(SendingRunTest, ASecondAnswerIsTakenWhenTheFirstHadNeitherStatus) {
  Job("123456_0001.ausg", "empf@example.org");
  Plan("neither accepted");
  RunDispatcherOnce();
  // The second call's accepted answer ends the repeats, so only 2 calls are made.
  EXPECT_EQ(Calls(), 2);
  EXPECT_TRUE(Has("CMail/gesendet/123456/123456_0001.ausg"));
}

TEST_F(SendingRunTest, NoResultFileEndsTheRunAndLeavesTheJobs) {
  Job("123456_0001.ausg", "empf@example.org");
  Job("123456_0002.ausg", "zwei@example.org");
  Plan("none");
  RunDispatcherOnce();
  // A missing result stops the whole run after the first call. The second job is never handed to
  // the client.
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0002.ausg"));
  // No line gets a done mark when the run stops without a result.
  EXPECT_EQ(outboxAfter_, outboxBefore_);
  EXPECT_EQ(failureAfter_, kNoFailures);
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2], (Shown{kCloseTitle, 500, 500, kNoAnswer, true}));
  // 10 s after the client and 10 s more; no pause before a next pass.
  std::vector<long long> sleeps = Sleeps();
  // The last five pauses, taken from the end of the recorded list.
  std::vector<long long> tail(sleeps.end() - 5, sleeps.end());
  EXPECT_EQ(tail, (std::vector<long long>{10000, 10000, 10, 10, 10}));
}

TEST_F(SendingRunTest, AClientThatHangsIsKilledAfterTenMinutes) {
  Job("123456_0001.ausg", "empf@example.org");
  Plan("hang");
  RunDispatcherOnce();
  // The "hang" plan leaves this file, which shows that the client actually started and hung.
  EXPECT_TRUE(Has("CMail/hanging"));
  // The ten-minute wait on the client is the only long wait. When it runs out the client is
  // killed, and the job stays in the outbox.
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
  // Exactly one 1 s pause: the one after creating the new sent folder. The second job of the same
  // order finds the folder already there.
  EXPECT_EQ(std::count(clock_.sleeps().begin(), clock_.sleeps().end(), Clock::Duration(1000)), 1);
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n123456_0001.ausg - erledigt!\r\n123456_0002.ausg - erledigt!");
  ASSERT_EQ(shown_.size(), 5u);
  // The progress window lists the jobs still waiting. It shows both jobs in the first pass and
  // only the second job in the next pass.
  EXPECT_EQ(shown_[0].text, "123456_0001.ausg\r\n123456_0002.ausg\r\n");
  EXPECT_EQ(shown_[2].text, "123456_0002.ausg\r\n");
  // The log keeps the last mail only.
  EXPECT_NE(rt::MemoRead(dir_ + "/CL_CMail.txt").find("-to:zwei@example.org "), std::string::npos);
}

TEST_F(SendingRunTest, EachJobIsMarkedOnItsOwnLine) {
  // The second name is the end of the first one's line.
  Job("0123456_1.ausg", "eins@example.org");
  // "123456_1.ausg" is the end of the line "0123456_1.ausg". The expected text requires each mark
  // right after its own name, so a job has to be found as a whole line.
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
  // The sent folder is made before the run and set to read-only below, so the move into it has to
  // fail.
  fs::create_directories(File("CMail/gesendet/123456"));
  // The test root, the data folder, CMail and the outbox are opened to everyone, so the
  // unprivileged user can lock and write jobs there.
  for (const std::string& folder : {std::string(), std::string("/data"), std::string("/data/CMail"),
                                    std::string("/data/CMail/Ausgang")}) {
    ::chmod((dir_ + folder).c_str(), 0777);
  }
  ::chmod(File("CMail/gesendet/123456").c_str(), 0555);
  // The dispatcher opens a job for writing to lock it.
  ::chmod(File("CMail/Ausgang/123456_0001.ausg").c_str(), 0666);
  ::chmod(File("CMail/Ausgang/123456_0002.ausg").c_str(), 0666);
  {
    // Permissions only take effect for a user without privileges. While `user` exists, the run
    // executes as that user.
    kalvento::testing::UnprivilegedUser user;
    RunDispatcherOnce();
  }
  // The failed move stops the run, so the second job is never sent.
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  // The job and its result both stay in the outbox, so a later run can file the job without
  // sending it again.
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.result"));
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0002.ausg"));
  EXPECT_FALSE(Has("CMail/gesendet/123456/123456_0001.ausg"));
  EXPECT_EQ(outboxAfter_, outboxBefore_);
  ASSERT_EQ(shown_.size(), 3u);
  // The message names the source and target paths and the system's error text, and says that the
  // run was stopped.
  EXPECT_EQ(shown_[2],
            (Shown{kCloseTitle, 500, 500,
                   "Probleme beim Senden!\r\nDie Datei\r\n" + data_ +
                       "CMail/Ausgang/123456_0001.ausg\r\nkonnte nicht nach\r\n" + data_ +
                       "CMail/gesendet/123456/123456_0001.ausg\r\nverschoben werden:\r\n"
                       "Keine Berechtigung. (Permission denied)\r\nDer Sendelauf wurde angehalten.",
                   true}));
}

TEST_F(SendingRunTest, ShellMetacharactersAndBlanksReachTheClientAsTheElevenArguments) {
  // The settings lines in the order they are used: host, user, password, port, from and reply-to.
  // Each line contains shell syntax that would create a file if a shell ever ran it.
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
  // The -host argument is built as user:password@host:port from the raw lines, blanks included.
  // The user line's leading blank is kept.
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
  // Without the settings file the client is never started and the job stays.
  EXPECT_EQ(Calls(), 0);
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  EXPECT_EQ(
      shown_,
      (std::vector<Shown>{{kCloseTitle, 500, 500,
                           "Probleme beim Senden!\r\nDie Verbindungsdaten fehlen:\r\n" + data_ +
                               "CMail/Verbindung.dat\r\nist nicht vorhanden.\r\nEs wurde "
                               "nichts gesendet.",
                           true}}));
}

TEST_F(SendingRunTest, AJobThatCannotBeSentIsFiledAsFailedWithAResultOfItsOwn) {
  // An upper-case extension is not accepted as a sendable job.
  Job("123456_0001.AUSG", "empf@example.org");
  // An empty job file.
  Job("123456_0002.ausg", "");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 0);
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_0001.AUSG"));
  // A job that cannot be sent gets a result file of its own, written in a multi-line JSON layout
  // with CR-LF and a reason.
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
  // Each of the two passes has the 5 s progress pause and the 2.5 s pause between passes. There is
  // no 1 s folder pause and no 10 s client pause, because no client ran and no sent folder was
  // made.
  EXPECT_EQ(Sleeps(), (std::vector<long long>{10, 10, 10, 10, 10, 10, 10, 10, 10, 5000, 2500, 10,
                                              10, 10, 5000, 2500, 10, 10, 10}));
}

TEST_F(SendingRunTest, AJobThatArrivesDuringTheRunIsSentAndMarkedOnALineOfItsOwn) {
  Job("123456_0001.ausg", "eins@example.org");
  Plan("accepted");
  bool dropped = false;
  // The hook is called with each pause's duration. The 5 s pause belongs to the progress window,
  // as the window test below uses.
  duringPause_ = [&](Clock::Duration d) {
    if (d == Clock::Duration(5000) && !dropped) {
      dropped = true;
      // The new job is added only once, during the first pass, so the next pass has to pick it up.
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
      // During the progress window's 5 s pause, presses its OK button.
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
  // With an empty outbox the client is never called and no command log is written.
  EXPECT_EQ(Calls(), 0);
  EXPECT_FALSE(fs::exists(dir_ + "/CL_CMail.txt"));
}

TEST_F(SendingRunTest, AClientThatCannotBeStartedStopsTheRun) {
  // Without the client program the run stops. The message carries the system's error text.
  fs::remove(File("CMail/cmail.exe"));
  Job("123456_0001.ausg", "eins@example.org");
  RunDispatcherOnce();
  EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg"));
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[2],
            (Shown{kCloseTitle, 500, 500,
                   "Probleme beim Senden!\r\nDas Mail-Programm\r\n" + data_ +
                       "CMail/cmail.exe\r\nließ sich nicht starten:\r\nDie Datei oder ihr Ordner "
                       "fehlt. (No such file or directory)",
                   true}));
}

TEST_F(SendingRunTest, ABackslashInAJobsNameIsFiledOnceAsNotSendable) {
  // A literal backslash in the file's name, not a folder.
  std::ofstream(File("CMail/Ausgang/123456_a\\b.ausg")) << "empf@example.org";
  Job("999999_1.ausg", "zwei@example.org");
  Plan("accepted");
  int passes = 0;
  duringPause_ = [&](Clock::Duration d) {
    // Guards the test against the endless loop: the job goes after ten passes.
    if (d == Clock::Duration(5000) && ++passes > 10) fs::remove(File("CMail/Ausgang/123456_a\\b.ausg"));
  };
  RunDispatcherOnce();
  // Two passes: the first files the backslash job as not sendable, and the second finds nothing
  // new.
  EXPECT_EQ(passes, 2);
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/999999/999999_1.ausg")), "zwei@example.org");
  // Read with Literal because the name must not be split at the backslash.
  EXPECT_EQ(Literal("CMail/Ausgang/Failure/123456_a\\b.ausg"), "empf@example.org");
  EXPECT_EQ(Literal("CMail/Ausgang/Failure/123456_a\\b.result"),
            "{\r\n  \"status\": \"failure\",\r\n  \"reason\": \"Der Name enthält einen umgekehrten "
            "Schrägstrich.\"\r\n}\r\n");
  EXPECT_EQ(failureAfter_, "Fehler im Failure-Ordner:\r\n123456_a\\b.ausg - FEHLER");
}

TEST_F(SendingRunTest, JobsWhoseNamesDifferOnlyInCaseNeverReplaceEachOther) {
  struct Case {
    const char* plan;
    std::string target;  // where the first job goes
  };
  // The first job with the upper-case name goes to the Failure folder in one case and to the sent
  // folder in the other. The collision is checked at both targets.
  const Case cases[] = {{"failure", "CMail/Ausgang/Failure/"}, {"accepted", "CMail/gesendet/123456/"}};
  for (const Case& c : cases) {
    // Clears the state left by the previous case so that each case starts from the same two files.
    fs::remove_all(File("CMail/gesendet"));
    for (const auto& e : fs::directory_iterator(File("CMail/Ausgang/Failure"))) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(File("CMail/Ausgang"))) {
      if (e.is_regular_file()) fs::remove(e.path());
    }
    shown_.clear();
    // Written by their exact names (the DOS mapping would match the other case).
    std::ofstream(File("CMail/Ausgang/123456_A.ausg")) << "gross@example.org";
    std::ofstream(File("CMail/Ausgang/123456_a.ausg")) << "klein@example.org";
    Plan(c.plan);
    RunDispatcherOnce();
    // The job written first is filed under its own name.
    EXPECT_EQ(rt::MemoRead(File(c.target + "123456_A.ausg")), "gross@example.org") << c.plan;
    // The other job must not have replaced it at the target.
    EXPECT_FALSE(fs::exists(File(c.target + "123456_a.ausg"))) << c.plan;
    // The second stays in the outbox with its result; the run stopped, naming both files.
    EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/123456_a.ausg")), "klein@example.org") << c.plan;
    EXPECT_TRUE(Has("CMail/Ausgang/123456_a.result")) << c.plan;
    ASSERT_FALSE(shown_.empty());
    // The move fails with "File exists", and the run stops naming both paths.
    EXPECT_EQ(shown_.back(),
              (Shown{kCloseTitle, 500, 500,
                     "Probleme beim Senden!\r\nDie Datei\r\n" + data_ +
                         "CMail/Ausgang/123456_a.ausg\r\nkonnte nicht nach\r\n" + data_ + c.target +
                         "123456_A.ausg\r\nverschoben werden:\r\nAm Ziel gibt es schon eine Datei "
                         "dieses Namens. (File exists)\r\nDer Sendelauf wurde angehalten.",
                     true}))
        << c.plan;
  }
}

TEST_F(SendingRunTest, AnAcceptedResultBesideItsJobIsFiledWithoutSendingAgain) {
  Job("123456_0001.ausg", "eins@example.org");
  // A result that is already accepted is filed with the job as it is. Its extra field shows the
  // file was not rewritten.
  Put("CMail/Ausgang/123456_0001.result", "{\"status\": \"accepted\", \"id\": \"first\"}");
  Job("123456_0002.ausg", "zwei@example.org");
  // A failure result beside a job does not count as done, so that job is sent again.
  Put("CMail/Ausgang/123456_0002.result", "{\"status\": \"failure\"}");  // tried again
  Plan("accepted");
  RunDispatcherOnce();
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(CallArgs(1)[2], "-to:zwei@example.org");
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/123456/123456_0001.result")),
            "{\"status\": \"accepted\", \"id\": \"first\"}");
  EXPECT_EQ(rt::MemoRead(File("CMail/gesendet/123456/123456_0002.result")),
            "{\"status\": \"accepted\"}\n");
  EXPECT_EQ(outboxAfter_,
            kOutboxList + "\r\n123456_0001.ausg - erledigt!\r\n123456_0002.ausg - erledigt!");
}

TEST_F(SendingRunTest, AJobTheClientCannotBeGivenIsFiledAsNotSendableAndTheRunGoesOn) {
  // A body of 200 KiB, which is too long for the client's command line.
  Job("111111_1.ausg", "empf@example.org|||Betreff|||" + std::string(200 * 1024, 'x'));
  // 7 + 242 + 7 = 256 characters for "222222_…n.result", one more than the 255 allowed. The .ausg
  // name itself has 254 characters.
  const std::string longName = "222222_" + std::string(242, 'n') + ".ausg";  // 256 bytes as ".result"
  Job(longName, "empf@example.org");
  Job("333333_1.ausg", "empf@example.org");
  Plan("accepted");
  RunDispatcherOnce();
  // Only the third job reaches the client, and the run goes on after the two jobs that cannot be
  // sent.
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(Has("CMail/gesendet/333333/333333_1.ausg"));
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/111111_1.ausg"));
  EXPECT_EQ(rt::MemoRead(File("CMail/Ausgang/Failure/111111_1.result")),
            "{\r\n  \"status\": \"failure\",\r\n  \"reason\": \"Die Mail ist zu lang für die "
            "Befehlszeile des Mail-Programms.\"\r\n}\r\n");
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/" + longName));
  ASSERT_FALSE(shown_.empty());
  // The long-named job appears both in the failure list and under HINWEIS with the reason.
  EXPECT_EQ(shown_.back(),
            (Shown{kCloseTitle, 400, 400,
                   "alle Sendungen erledigt!\r\nABER:\r\nFehler im Failure-Ordner.\r\nACHTUNG:"
                   "\r\nFehler im Failure-Ordner:\r\n111111_1.ausg - Fehler\r\n" + longName +
                       " - Fehler\r\nHINWEIS:\r\n" + longName +
                       " - Der Name ist zu lang: der Name der Ergebnisdatei hätte mehr als 255 "
                       "Zeichen.",
                   true}));
}

TEST_F(SendingRunTest, TheDescriptionShowsWhatAPersonReadsAndTheClientGetsEverything) {
  std::string body;
  // Grows the body word by word until it holds at least 100000 bytes.
  for (int i = 0; body.size() < 100000; ++i) body += "Wort" + std::to_string(i) + " ";
  Job("123456_0001.ausg", "empf@example.org|||Betreff|||" + body);
  Plan("accepted");
  RunDispatcherOnce();
  // The client gets the whole body.
  EXPECT_EQ(CallArgs(1)[6], "-body:" + body);
  ASSERT_GE(shown_.size(), 2u);
  // The description shows only the first 4000 bytes, followed by a three-byte mark.
  EXPECT_EQ(shown_[1].text, Description("123456_0001.ausg", "empf@example.org", "Betreff",
                                        body.substr(0, 4000) + "\xE2\x80\xA6", ""));
}

TEST_F(SendingRunTest, AResultThatIsNoPlainFileCountsAsNoResult) {
  // The "fifo" and "zerolink" plans each leave a result that is not a plain file.
  for (const char* kind : {"fifo", "zerolink"}) {
    shown_.clear();
    // Removes the result left by the previous kind.
    fs::remove(File("CMail/Ausgang/123456_0001.result"));
    Job("123456_0001.ausg", "empf@example.org");
    Plan(kind);
    RunDispatcherOnce();
    EXPECT_TRUE(Has("CMail/Ausgang/123456_0001.ausg")) << kind;
    ASSERT_FALSE(shown_.empty()) << kind;
    EXPECT_EQ(shown_.back(), (Shown{kCloseTitle, 500, 500, kNoAnswer, true})) << kind;
  }
}

TEST_F(SendingRunTest, TheCommandLogReplacesALinkInsteadOfWritingThroughIt) {
  Put("CMail/victim.txt", "not the log");
  // The log's path is a symbolic link to another file.
  fs::create_symlink(File("CMail/victim.txt"), dir_ + "/CL_CMail.txt");
  Job("123456_0001.ausg", "empf@example.org");
  Plan("accepted");
  RunDispatcherOnce();
  // The link's target is untouched.
  EXPECT_EQ(rt::MemoRead(File("CMail/victim.txt")), "not the log");
  struct stat st;
  // lstat looks at the path itself and not the link's target: it must now be a regular file with
  // owner-only permissions.
  ASSERT_EQ(::lstat((dir_ + "/CL_CMail.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(rt::MemoRead(dir_ + "/CL_CMail.txt").find("-to:empf@example.org"), std::string::npos);
}

TEST_F(SendingRunTest, AJobThatCannotBeReadStaysInTheOutboxAndIsNamedAtTheEnd) {
  Job("111111_1.ausg", "eins@example.org");
  Job("222222_1.ausg", "zwei@example.org");
  ::chmod(File("CMail/Ausgang/111111_1.ausg").c_str(), 0);
  ::chmod(File("CMail/Ausgang/222222_1.ausg").c_str(), 0666);
  // The Failure folder is also opened, so that an unreadable job could be moved there. The test
  // checks that it is not.
  for (const std::string& folder : {std::string(), std::string("/data"), std::string("/data/CMail"),
                                    std::string("/data/CMail/Ausgang"),
                                    std::string("/data/CMail/Ausgang/Failure")}) {
    ::chmod((dir_ + folder).c_str(), 0777);
  }
  Plan("accepted");
  {
    kalvento::testing::UnprivilegedUser user;
    RunDispatcherOnce();
  }
  EXPECT_EQ(Calls(), 1);
  // An unreadable job stays in the outbox and is not filed as a failure.
  EXPECT_TRUE(Has("CMail/Ausgang/111111_1.ausg"));
  EXPECT_FALSE(Has("CMail/Ausgang/Failure/111111_1.ausg"));
  EXPECT_TRUE(Has("CMail/gesendet/222222/222222_1.ausg"));
  ASSERT_FALSE(shown_.empty());
  // The note names the job, the system's error text, and that the job stays in the outbox.
  EXPECT_EQ(shown_.back(),
            (Shown{kCloseTitle, 400, 400,
                   "alle Sendungen erledigt!" + kNoFailures +
                       "\r\nHINWEIS:\r\n111111_1.ausg - Die Auftragsdatei ließ sich nicht lesen: "
                       "Keine Berechtigung. (Permission denied) Sie bleibt im Ausgang.",
                   true}));
}

TEST_F(SendingRunTest, NamesInWindows1252AreShownInTheViewsAsUtf8) {
  // The name carries a Windows-1252 byte as written by the test.
  Job("123456_M\xFCller.ausg", "empf@example.org");
  Plan("failure");
  RunDispatcherOnce();
  // On disk the name keeps its original bytes.
  EXPECT_TRUE(Has("CMail/Ausgang/Failure/123456_M\xFCller.ausg"));
  // The views show the UTF-8 form of the same name.
  EXPECT_EQ(outboxBefore_, kOutboxList + "\r\n123456_M\xC3\xBCller.ausg");
  EXPECT_EQ(outboxAfter_, kOutboxList + "\r\n123456_M\xC3\xBCller.ausg - erledigt!");
  EXPECT_EQ(failureAfter_, "Fehler im Failure-Ordner:\r\n123456_M\xC3\xBCller.ausg - FEHLER");
  ASSERT_GE(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].text, "123456_M\xC3\xBCller.ausg\r\n");
}

TEST_F(SendingRunTest, ADataFolderReplacedByACopyDuringTheRunIsFollowed) {
  Job("111111_1.ausg", "eins@example.org");
  Job("222222_1.ausg", "zwei@example.org");
  Plan("accepted");
  const std::string data = dir_ + "/data";
  bool replaced = false;
  duringPause_ = [&](Clock::Duration d) {
    // During the first progress pause, the data folder is renamed and replaced by a recursive
    // copy.
    if (d == Clock::Duration(5000) && !replaced) {
      // As a restore or a sync tool does it.
      replaced = true;
      fs::rename(data, data + ".old");
      fs::copy(data + ".old", data, fs::copy_options::recursive);
    }
  };
  RunDispatcherOnce();
  EXPECT_TRUE(replaced);
  // Both jobs were sent once, although the copy still contained the second job and the first job's
  // state.
  EXPECT_EQ(Recipients(),
            (std::multiset<std::string>{"-to:eins@example.org", "-to:zwei@example.org"}));
  // Filed in the new data folder that now sits at the same path.
  EXPECT_TRUE(Has("CMail/gesendet/111111/111111_1.ausg"));
  EXPECT_TRUE(Has("CMail/gesendet/222222/222222_1.ausg"));
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(),
            (Shown{kCloseTitle, 400, 200, "alle Sendungen erledigt!" + kNoFailures, false}));
}

TEST_F(SendingRunTest, AnOutboxThatCannotBeReadIsNamedNotReportedAsAllSent) {
  const std::string outbox = File("CMail/Ausgang");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string error;
  };
  const Case cases[] = {
      {"missing", [&] { fs::remove_all(outbox); },
       "Die Datei oder ihr Ordner fehlt. (No such file or directory)"},
      {"a loop of links",
       [&] {
         fs::remove_all(outbox);
         // A link pointing at itself, so opening it fails with ELOOP.
         fs::create_symlink(outbox, outbox);
       },
       "Symbolische Verweise auf dem Weg bilden eine Schleife. (Too many levels of symbolic "
       "links)"},
  };
  for (const Case& c : cases) {
    shown_.clear();
    fs::remove_all(outbox);
    // Each case starts from an outbox with a Failure folder.
    fs::create_directories(outbox + "/Failure");
    c.make();
    RunDispatcherOnce();
    // An outbox that cannot be read sends nothing. The closing message names the outbox and the
    // error instead of reporting everything sent.
    EXPECT_EQ(Calls(), 0) << c.what;
    ASSERT_FALSE(shown_.empty()) << c.what;
    EXPECT_EQ(shown_.back(), (Shown{kCloseTitle, 500, 500,
                                    "Probleme beim Senden!\r\nDer Ausgang\r\n" + outbox +
                                        "\r\nließ sich nicht lesen:\r\n" + c.error +
                                        "\r\nDer Sendelauf wurde angehalten.",
                                    true}))
        << c.what;
  }
}

TEST_F(SendingRunTest, AnOutboxClosedToTheUserIsNamedNotReportedAsAllSent) {
  Job("111111_1.ausg", "eins@example.org");
  for (const std::string& folder :
       {std::string(), std::string("/data"), std::string("/data/CMail")}) {
    ::chmod((dir_ + folder).c_str(), 0777);
  }
  ::chmod(File("CMail/Ausgang").c_str(), 0);
  {
    kalvento::testing::UnprivilegedUser user;
    RunDispatcherOnce();
  }
  ::chmod(File("CMail/Ausgang").c_str(), 0755);
  EXPECT_EQ(Calls(), 0);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_.back(),
            (Shown{kCloseTitle, 500, 500,
                   "Probleme beim Senden!\r\nDer Ausgang\r\n" + File("CMail/Ausgang") +
                       "\r\nließ sich nicht lesen:\r\nKeine Berechtigung. "
                       "(Permission denied)\r\nDer Sendelauf wurde angehalten.",
                   true}));
}

TEST_F(SendingRunTest, MarksGoToTheTextAsTheUserEditedIt) {
  Put("CMail/Ausgang/Failure/999999_1.ausg", "x@example.org");
  Job("111111_0001.ausg", "eins@example.org");
  Job("222222_0001.ausg", "zwei@example.org");
  // The first call is accepted and the second fails, so the closing message becomes modal.
  Plan("accepted failure");
  std::string outbox, failures;
  // One callback per window in the order the windows come: the dispatcher before sending, the
  // closing message, then the dispatcher again.
  OpenDispatcher({[&](const std::shared_ptr<rt::ui::XbpDialog>& w) {
                    // Text typed into both views before sending. The marks added during the run
                    // must land after it.
                    QTest::keyClicks(ctx_.oMle1->widget(), "NOTIZ");
                    QTest::keyClicks(ctx_.oMle2->widget(), "Meine Zeile ");
                    rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {}, Button(w, "Senden"));
                  },
                  [&](const std::shared_ptr<rt::ui::XbpDialog>&) {
                    // the closing message, modal for the failure
                    rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {},
                                         Button(FindWindow(kCloseTitle), "OK"));
                  },
                  [&](const std::shared_ptr<rt::ui::XbpDialog>& w) {
                    // Reads the views after the run, then closes the dispatcher.
                    outbox = Text(ctx_.oMle1);
                    failures = Text(ctx_.oMle2);
                    rt::ui::PostAppEvent(rt::ui::kEventClose, {}, {}, w);
                  }});
  // The typed "NOTIZ" comes first, and the done marks are still added after each job's own line.
  EXPECT_EQ(outbox,
            "NOTIZ\r\nMailAusgang\r\nDiese Mails sind zu versenden:"
            "\r\n111111_0001.ausg - erledigt!\r\n222222_0001.ausg - erledigt!");
  // The typed text stays in front, and the new failure is appended to the existing list.
  EXPECT_EQ(failures,
            "Meine Zeile \r\nACHTUNG:\r\nFehler im Failure-Ordner:\r\n999999_1.ausg - "
            "Fehler\r\n222222_0001.ausg - FEHLER");
}

TEST_F(SendingRunTest, TheDescriptionNamesTheJobAsTheSystemWritesIt) {
  ::setenv("KALVENTO_DRIVE_Q", (dir_ + "/q").c_str(), 1);
  MakeDataDirectory(dir_ + "/q/DATA/");
  rt::MemoWrit(dir_ + "/q/DATA/CMail/Ausgang/123456_0001.ausg", "empf@example.org");
  // data_ in drive form, so the description has to name the job with a drive letter and
  // backslashes.
  data_ = "Q:\\DATA\\";
  RunDispatcherOnce();
  ::unsetenv("KALVENTO_DRIVE_Q");
  // The job was moved in the real folder that Q: stands for.
  EXPECT_TRUE(fs::exists(dir_ + "/q/DATA/CMail/gesendet/123456/123456_0001.ausg"));
  ASSERT_GE(shown_.size(), 2u);
  // Only the first part of the description, up to its first blank line, is compared.
  EXPECT_EQ(shown_[1].text.substr(0, shown_[1].text.find("\r\n\r\n")),
            "Q:\\DATA\\CMail\\Ausgang\\123456_0001.ausg : ");
}

}  // namespace
}  // namespace kalvento::mail
