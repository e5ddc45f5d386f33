// A server that answers in legal but unusual ways, or in broken or hostile
// ones: the client neither crashes nor hangs nor grows, and every mail ends
// with a result file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "tests/tools/cmail/cmail_test_fixture.h"
#include "tests/tools/cmail/scripted_mail_server.h"
#include "tools/cmail/send_mail.h"

namespace kalvento::cmail::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CmailBrokenServerTest : public CmailTest {
 protected:
  Job JobFor(const ScriptedMailServer& server, const std::string& name = "job") {
    Job job;
    job.port = std::to_string(server.port());
    job.results = dir_.file(name + ".result");
    return job;
  }
};

TEST_F(CmailBrokenServerTest, ReplyLineOfCodeAloneEndsTheEhloReply) {
  ScriptedMailServer server("bare-250", trusted_, dir_.path() / "log");
  Job job = JobFor(server);

  auto run = Send(job);

  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_THAT(ReadFile(job.results), HasSubstr("\"status\": \"accepted\""));
  EXPECT_THAT(server.Log(), HasSubstr("\nDATA\n"));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".part")));
  }
}

TEST(GuardedTest, AnExceptionBecomesAFailureAtTheStageReached) {
  Stage reached = Stage::kUsage;
  SendOutcome outcome = Guarded(reached, [&]() -> SendOutcome {
    reached = Stage::kRecipient;
    throw std::out_of_range("basic_string_view::substr");
  });
  EXPECT_FALSE(outcome.accepted);
  EXPECT_EQ(outcome.stage, Stage::kRecipient);
  EXPECT_EQ(outcome.exitStatus, 70);
  EXPECT_EQ(outcome.message, "Interner Fehler im Mail-Programm (basic_string_view::substr).");
}

TEST_F(CmailBrokenServerTest, OverlongRepliesAreProtocolFailuresAtTheirStage) {
  struct Case {
    const char* scenario;
    const char* stage;
    const char* why;  // in the message, when the client words it (libcurl does while connecting)
  };
  const std::vector<Case> cases = {
      {"long-line", "sender", "Antwortzeile über 2000 Zeichen"},
      {"endless-reply", "sender", "64 KiB"},
      {"endless-ehlo", "connect", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    ScriptedMailServer server(c.scenario, trusted_,
                              dir_.path() / (std::string(c.scenario) + ".log"));
    Job job = JobFor(server, c.scenario);

    auto run = Send(job);

    EXPECT_EQ(run.exitStatus, 75) << run.standardError;
    std::string result = ReadFile(job.results);
    EXPECT_THAT(result, HasSubstr("\"status\": \"failure\",\n  \"stage\": \"" +
                                  std::string(c.stage) + "\""));
    if (c.why != nullptr) {
      EXPECT_THAT(result, HasSubstr(c.why));
    }
    EXPECT_THAT(server.Log(), Not(HasSubstr("RCPT")));
  }
}

TEST_F(CmailBrokenServerTest, StartTlsRefusedForNowIsATemporaryFailure) {
  ScriptedMailServer server("starttls-454", trusted_, dir_.path() / "log");
  Job job = JobFor(server);

  auto run = Send(job);

  EXPECT_EQ(run.exitStatus, 75) << run.standardError;
  std::string result = ReadFile(job.results);
  EXPECT_THAT(result, HasSubstr("\"stage\": \"TLS\",\n  \"reply_code\": 454"));
  EXPECT_THAT(result, HasSubstr("TLS not available now"));
  EXPECT_THAT(run.standardError, HasSubstr("454 4.7.0 TLS not available now"));
  EXPECT_THAT(server.Log(), Not(HasSubstr("AUTH")));
}

TEST_F(CmailBrokenServerTest, SessionEndsWithQuitAfterAMailAndAfterARefusal) {
  struct Case {
    const char* scenario;
    int exitStatus;
  };
  for (const Case& c : {Case{"plain", 0}, Case{"control-text", 69}}) {
    SCOPED_TRACE(c.scenario);
    ScriptedMailServer server(c.scenario, trusted_,
                              dir_.path() / (std::string(c.scenario) + ".log"));
    Job job = JobFor(server, c.scenario);

    auto run = Send(job);

    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
    std::string log = server.Log();
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log.substr(log.size() - 5), "QUIT\n");
    EXPECT_EQ(log.find("QUIT"), log.size() - 5) << "QUIT more than once";
  }
}

TEST_F(CmailBrokenServerTest, ServerTextIsShownWithoutControlCharacters) {
  ScriptedMailServer server("control-text", trusted_, dir_.path() / "log");
  Job job = JobFor(server);

  auto run = Send(job);

  EXPECT_EQ(run.exitStatus, 69);
  EXPECT_THAT(run.standardError, HasSubstr("5.7.1 ?[2J?]0;pwned? abgelehnt ?31m"));
  for (const char* control : {"\x1b", "\x07", "\xc2\x9b"}) {
    EXPECT_THAT(run.standardError, Not(HasSubstr(control)));
  }
  // The result file keeps the text, escaped as JSON.
  EXPECT_THAT(ReadFile(job.results), HasSubstr("\\u001b[2J\\u001b]0;pwned\\u0007 abgelehnt"));
}

// The process's command line as /proc shows it to every user of the machine.
std::vector<std::string> CommandLineOf(pid_t pid) {
  std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(text.substr(start, end - start));
  }
  return args;
}

TEST_F(CmailBrokenServerTest, PasswordIsBlankedOnTheCommandLineBeforeConnecting) {
  // A listener that never speaks: once the client has connected, its command
  // line is read while it waits for the greeting.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  Job job;
  job.port = std::to_string(ntohs(address.sin_port));
  job.results = dir_.file("job.result");
  job.password = "geheim wort";  // split in two by the dispatcher's blank

  ClientRun client(SplitLikeDispatcher(job.CommandText()), dir_.path().string());
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
  int connection = ::accept(listener, nullptr, nullptr);
  std::vector<std::string> shown = CommandLineOf(client.pid());
  ::close(connection);
  ::close(listener);
  client.Wait();

  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[1], "-host:mailer:******");
  EXPECT_EQ(shown[2], "****@127.0.0.1:" + job.port);
  EXPECT_EQ(shown[3], "-starttls");
}

// Each look at the clock takes ten seconds, so a deadline of minutes passes
// after a few dozen looks while the server keeps sending.
class SteppingClock : public rt::VirtualClock {
 public:
  TimePoint now() const override {
    const_cast<SteppingClock*>(this)->advance(std::chrono::seconds(10));
    return VirtualClock::now();
  }
};

// Ends the whole test program when an in-process call is not back within
// 30 s, so that a hang fails instead of holding the test run.
class Watchdog {
 public:
  Watchdog() { ::alarm(30); }
  ~Watchdog() { ::alarm(0); }
};

TEST_F(CmailBrokenServerTest, DeadlineHoldsWhileAServerTricklesItsReply) {
  Watchdog watchdog;
  ScriptedMailServer server("trickle", trusted_, dir_.path() / "log");
  MailArguments arguments;
  arguments.user = "mailer";
  arguments.password = "secret";
  arguments.host = "127.0.0.1";
  arguments.port = server.port();
  arguments.to = "anna@example.org";
  arguments.from = "buero@example.org";
  arguments.subject = "Rechnung";
  arguments.body = "Guten Tag";
  SteppingClock clock;
  rt::ScopedClock scoped(clock);

  SendOutcome outcome = SendMail(arguments, std::chrono::minutes(5));

  EXPECT_EQ(outcome.exitStatus, 75);
  EXPECT_EQ(outcome.stage, Stage::kSender);
  EXPECT_THAT(outcome.message, HasSubstr("Zeitüberschreitung"));
  EXPECT_LE(clock.elapsed(), std::chrono::minutes(6));
}

}  // namespace
}  // namespace kalvento::cmail::testing
