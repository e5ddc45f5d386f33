// Every way a mail can fail ends in a failure result file that names the
// stage, with the exit status for its kind, and nothing stored on the server.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/cmail/cmail_test_fixture.h"

namespace kalvento::cmail::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Adds nothing to CmailTest, so each test here gets a fresh folder and SSL_CERT_FILE set to the
// trusted certificate, as CmailTest::SetUp sets it.
class CmailFailureTest : public CmailTest {};

// Runs every case against one of three servers and checks three things: the exit status, a result
// file that reports the failure and its stage, and that no password text appears in the result or
// on standard error. Once all cases have run, none of the servers may hold a message.
TEST_F(CmailFailureTest, EachFailureNamesItsStageAndExitStatus) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  // Given no certificate, this server is the target of the "server without STARTTLS" case.
  TestMailServer noTls(dir_.path() / "store-plain", {nullptr});
  // The certificate is created in the folder, but SSL_CERT_FILE never names it, so the client has
  // no way to verify a server that presents it.
  TestCertificate strange(dir_.path(), "strange");
  TestMailServer untrusted(dir_.path() / "store-strange", {&strange});

  // kNobody runs against the trusted server's job with only the port replaced, so the failure
  // comes from the connection itself.
  enum Target { kServer, kNoTls, kUntrusted, kNobody };
  struct Case {
    const char* name;
    Target target;
    // Applied to the job after its defaults are set and before the command text is built.
    std::function<void(Job&)> change;
    std::vector<std::string> extraArgs;  // appended after the dispatcher's arguments
    // Compared against the "stage" value of the result file.
    const char* stage;
    // From the table, 64 goes with command-line errors, 66 with attachment errors, 69 with
    // refusals and TLS problems, and 75 with the failed connection.
    int exitStatus;
    const char* alsoInResult;  // a further text the result file holds, or ""
  };
  // The sparse-attachment case aims at kNobody, so it can only reach stage "attachment" if the
  // size check comes before any connection; otherwise it would end in "connect". The address cases
  // sit just past their limits: a local part of 65 octets, and 64 + 1 + 186 + 4 = 255 octets for
  // the whole address.
  const std::vector<Case> cases = {
      {"wrong password",
       kServer,
       [](Job& j) { j.password = "falsch-geheim"; },
       {},
       "login",
       69,
       "\"reply_code\": 535"},
      {"server without STARTTLS", kNoTls, [](Job&) {}, {}, "TLS", 69, "STARTTLS"},
      {"untrusted certificate", kUntrusted, [](Job&) {}, {}, "TLS", 69, "Zertifikat"},
      {"nothing listening", kNobody, [](Job&) {}, {}, "connect", 75, "\"reply_code\": null"},
      {"recipient refused with 550",
       kServer,
       [](Job& j) { j.to = "nobody@example.org"; },
       {},
       "recipient",
       69,
       "\"reply_code\": 550,\n  \"enhanced_code\": \"5.1.1\""},
      {"second recipient refused",
       kServer,
       [](Job& j) { j.to = "anna@example.org, nobody@example.org"; },
       {},
       "recipient",
       69,
       "nobody@example.org"},
      {"missing attachment",
       kServer,
       [](Job& j) { j.attachment = "/nicht/da.pdf"; },
       {},
       "attachment",
       66,
       "/nicht/da.pdf"},
      {"attachment is a folder",
       kServer,
       [](Job& j) { j.attachment = "/tmp"; },
       {},
       "attachment",
       66,
       "keine gewöhnliche Datei"},
      {"attachment is a FIFO without a writer",
       kServer,
       [this](Job& j) {
         // The FIFO name is taken in the test folder, because the case needs a path that does not
         // exist yet for mkfifo to create.
         j.attachment = dir_.file("Anhang.pdf");
         // No writer ever opens the FIFO, so a client that opened it for reading would block until
         // the alarm in ClientRun ends it by signal. The expected status 66 shows the client
         // rejects it without reading.
         ASSERT_EQ(::mkfifo(j.attachment.c_str(), 0600), 0);
       },
       {},
       "attachment",
       66,
       "keine gewöhnliche Datei"},
      {"attachment is a device",
       kServer,
       [](Job& j) { j.attachment = "/dev/zero"; },
       {},
       "attachment",
       66,
       "keine gewöhnliche Datei"},
      {"sparse attachment just above 100 MB",
       kNobody,
       [this](Job& j) {
         // WriteFile creates the file empty; resize_file then extends it without writing any data.
         j.attachment = WriteFile("gross.pdf", "");
         // 100 * 1024 * 1024 + 1 = 104857601 bytes, one byte over the limit the message names.
         std::filesystem::resize_file(j.attachment, 100 * 1024 * 1024 + 1);
       },
       {},
       "attachment",
       66,
       "größer als 100 MB"},
      {"port not a number", kServer, [](Job& j) { j.port = "abc"; }, {}, "usage", 64, "Port"},
      {"local part of 65 octets",
       kServer,
       [](Job& j) { j.to = std::string(65, 'a') + "@example.org"; },
       {},
       "usage",
       64,
       "-to: Die Mail-Adresse ist zu lang"},
      {"address of 255 octets",
       kServer,
       [](Job& j) { j.from = std::string(64, 'a') + "@" + std::string(186, 'b') + ".org"; },
       {},
       "usage",
       64,
       "-from: Die Mail-Adresse ist zu lang"},
      {"local part of 1,200 octets in the reply address",
       kServer,
       [](Job& j) { j.replyTo = std::string(1200, 'a') + "@example.org"; },
       {},
       "usage",
       64,
       "-reply-to: Die Mail-Adresse ist zu lang"},
      {"recipient without @",
       kServer,
       [](Job& j) { j.to = "anna.example.org"; },
       {},
       "usage",
       64,
       "anna.example.org"},
      {"option given twice", kServer, [](Job&) {}, {"-mdn"}, "usage", 64, "-mdn"},
      {"unknown DSN letter", kServer, [](Job&) {}, {"-dsn:X"}, "usage", 64, "-dsn:"},
  };
  // The index goes into the result name (fail0.result, fail1.result, …), so no case can pass by
  // reading a file that an earlier case left behind.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // kServer and kNobody both resolve to the trusted server.
    const TestMailServer* target = c.target == kNoTls       ? &noTls
                                   : c.target == kUntrusted ? &untrusted
                                                            : &server;
    Job job = JobFor(*target, "fail" + std::to_string(i));
    // Set before change() runs, so a case could still replace this port with a value of its own.
    if (c.target == kNobody) job.port = std::to_string(UnusedPort());
    c.change(job);
    auto args = SplitLikeDispatcher(job.CommandText());
    // The -dsn:X case swaps out the existing -dsn:SFD instead of appending. Appending would give
    // -dsn: twice, which is the separate "option given twice" error.
    if (c.extraArgs == std::vector<std::string>{"-dsn:X"}) {
      std::replace(args.begin(), args.end(), std::string("-dsn:SFD"), std::string("-dsn:X"));
    } else {
      // The -mdn appended here doubles the -mdn that CommandText already contains.
      args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    }

    auto run = Run(args);

    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.standardError;
    std::string result = ReadFile(job.results);
    // The result must say failure and must never contain "accepted" anywhere.
    EXPECT_THAT(result, HasSubstr("\"status\": \"failure\""));
    EXPECT_THAT(result, Not(HasSubstr("accepted")));
    EXPECT_THAT(result, HasSubstr("\"stage\": \"" + std::string(c.stage) + "\""));
    // An empty text here would match any result.
    EXPECT_THAT(result, HasSubstr(c.alsoInResult));
    EXPECT_THAT(run.standardError, HasSubstr("cmail: "));
    // This covers the job's own password, which the wrong-password case changes, and the fixture's
    // default "secret".
    for (const std::string& secret : {job.password, std::string("secret")}) {
      EXPECT_THAT(result, Not(HasSubstr(secret)));
      EXPECT_THAT(run.standardError, Not(HasSubstr(secret)));
    }
  }
  // This runs after the loop, so any case that reached the DATA stage on any server would make it
  // fail.
  EXPECT_TRUE(server.Messages().empty());
  EXPECT_TRUE(noTls.Messages().empty());
  EXPECT_TRUE(untrusted.Messages().empty());
}

// The default Job has port 25 and no server behind it, so the missing option must be caught before
// any connection is tried.
TEST_F(CmailFailureTest, MissingOptionsAreUsageErrorsWithOrWithoutAResultFile) {
  Job job;
  job.results = dir_.file("job.result");
  // front() is the -host: argument and back() is the quoted -results: argument, with its quotation
  // marks already dropped.
  const auto full = SplitLikeDispatcher(job.CommandText());
  struct Case {
    const char* name;
    std::string dropped;  // the argument left out
    // Without -results: the client has no path to write to, so no file is expected in that case.
    bool resultFile;
  };
  const std::vector<Case> cases = {
      {"no -mdn", "-mdn", true},
      {"no -starttls", "-starttls", true},
      {"no -host:", full.front(), true},
      {"no -results:", full.back(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first, so the exists check below reflects this run and not an earlier
    // one.
    std::filesystem::remove(job.results);
    std::vector<std::string> args;
    for (const std::string& a : full) {
      // Arguments are compared whole, so only exact matches are dropped.
      if (a != c.dropped) args.push_back(a);
    }
    auto run = Run(args);
    EXPECT_EQ(run.exitStatus, 64);
    EXPECT_THAT(run.standardError, HasSubstr("Aufruf: cmail"));
    EXPECT_EQ(std::filesystem::exists(job.results), c.resultFile);
    if (c.resultFile) {
      // This pins the JSON layout: "stage" comes on the line right after "status", with two blanks
      // of indent.
      EXPECT_THAT(ReadFile(job.results),
                  HasSubstr("\"status\": \"failure\",\n  \"stage\": \"usage\""));
    }
  }
}

// Exit 73 and no stored message show that the result path is checked before anything is sent.
TEST_F(CmailFailureTest, NoMailLeavesWhenItsResultCannotBeWritten) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  // A folder that holds the result's exact name.
  std::filesystem::create_directory(dir_.path() / "ein-ordner.result");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"folder missing", "kein-ordner/job.result"},
      {"result path is a folder", "ein-ordner.result"},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    // Every case uses the default name "job"; the next line replaces the result path anyway.
    Job job = JobFor(server);
    job.results = dir_.file(path);
    auto run = Send(job);
    EXPECT_EQ(run.exitStatus, 73);
    EXPECT_THAT(run.standardError, HasSubstr(path));
  }
  EXPECT_TRUE(server.Messages().empty());
  // The folder case must also leave nothing inside the folder, such as a partly written file.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "ein-ordner.result"));
}

TEST_F(CmailFailureTest, NoMailLeavesWhenAnotherUsersResultHoldsTheNameInAStickyFolder) {
  // Root is needed because the old result must belong to another user than the client, which runs
  // as uid 65534.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  TestMailServer server(dir_.path() / "store", {&trusted_});
  // 0755 lets the unprivileged client reach Ausgang and use the test folder as its working
  // directory.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  std::filesystem::path outbox = dir_.path() / "Ausgang";
  std::filesystem::create_directory(outbox);
  // 01777 makes the folder world-writable with the sticky bit set, so the client may create files
  // there but may not remove or rename over root's file.
  std::filesystem::permissions(outbox, std::filesystem::perms(01777));
  Job job = JobFor(server);
  job.results = (outbox / "job.result").string();
  WriteFile("Ausgang/job.result", "alt");  // root's, from an earlier run

  auto run = ClientRun(SplitLikeDispatcher(job.CommandText()), dir_.path().string(), {},
                       /*unprivileged=*/true)
                 .Wait();

  EXPECT_EQ(run.exitStatus, 73) << run.standardError;
  EXPECT_TRUE(server.Messages().empty());
  // The earlier run's content must survive.
  EXPECT_EQ(ReadFile(job.results), "alt");
}

TEST_F(CmailFailureTest, RepeatedResultOptionWritesNoResultAnywhere) {
  Job job;
  job.results = dir_.file("erste.result");
  auto args = SplitLikeDispatcher(job.CommandText());
  // A second -results: option, appended after the dispatcher's own one.
  args.push_back("-results:" + dir_.file("zweite.result"));

  auto run = Run(args);

  // Since the client cannot tell which path is meant, it must create neither file.
  EXPECT_EQ(run.exitStatus, 64);
  EXPECT_THAT(run.standardError, HasSubstr("-results: steht doppelt"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("erste.result")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("zweite.result")));
}

// The client writes its result first to NAME.part-PID. The test puts a link at that name that
// points to a file which must stay unchanged.
TEST_F(CmailFailureTest, TemporaryResultNameDoesNotFollowAPlantedLink) {
  std::string victim = WriteFile("fremd.txt", "unberührt");
  Job job;
  job.results = dir_.file("job.result");
  job.port = "abc";  // a usage failure is enough: its result is written the same way

  // beforeExec runs while the child is still blocked on the gate pipe, so the link exists before
  // the client starts. The pid stays the same across execv.
  ClientRun client(SplitLikeDispatcher(job.CommandText()), dir_.path().string(), [&](pid_t pid) {
    std::filesystem::create_symlink(victim, job.results + ".part-" + std::to_string(pid));
  });
  auto run = client.Wait();

  EXPECT_EQ(run.exitStatus, 64) << run.standardError;
  EXPECT_EQ(ReadFile(victim), "unberührt");
  EXPECT_THAT(ReadFile(job.results), HasSubstr("\"status\": \"failure\",\n  \"stage\": \"usage\""));
  // symlink_status does not follow links, so job.result itself must be a regular file and not a
  // link.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(job.results)));
}

// The dispatcher may give the folder in another case and with a backslash. The client must find
// "Ausgang", must not overwrite JOB.RESULT, and must write job.result under its exact name.
TEST_F(CmailFailureTest, TheResultIsWrittenUnderExactlyItsNameBesideACaseVariant) {
  std::filesystem::create_directory(dir_.path() / "Ausgang");
  WriteFile("Ausgang/JOB.RESULT", "ein anderer Auftrag");
  Job job;
  // The folders as the dispatcher may write them, in another case.
  job.results = dir_.file("AUSGANG") + "\\job.result";
  job.port = "abc";  // a usage failure is enough: its result is written the same way

  auto run = Run(SplitLikeDispatcher(job.CommandText()));

  EXPECT_EQ(run.exitStatus, 64) << run.standardError;
  // The existing file of the other job must keep its content.
  EXPECT_EQ(ReadFile(dir_.file("Ausgang/JOB.RESULT")), "ein anderer Auftrag");
  EXPECT_THAT(ReadFile(dir_.file("Ausgang/job.result")),
              HasSubstr("\"status\": \"failure\",\n  \"stage\": \"usage\""));
}

// A certificate file named by SSL_CERT_FILE that is not there is this
// machine's set-up: exit 78 and the stage "setup", before any server is asked.
TEST_F(CmailFailureTest, AMissingCertificateFileIsASetupErrorNotTheServers) {
  TestMailServer server(dir_.path() / "store", {&trusted_});
  // The two cases are a file that is not there and a path that is a folder.
  for (const std::string& file : {dir_.file("fehlt.pem"), dir_.path().string()}) {
    SCOPED_TRACE(file);
    ::setenv("SSL_CERT_FILE", file.c_str(), 1);
    Job job = JobFor(server);
    auto run = Send(job);
    EXPECT_EQ(run.exitStatus, 78) << run.standardError;
    EXPECT_THAT(run.standardError, HasSubstr("SSL_CERT_FILE (" + file + ")"));
    // The error must be reported as a problem with this machine's set-up, not as an untrusted
    // server certificate.
    EXPECT_THAT(run.standardError, Not(HasSubstr("vertrauenswürdig")));
    EXPECT_THAT(ReadFile(job.results),
                HasSubstr("\"status\": \"failure\",\n  \"stage\": \"setup\""));
  }
  EXPECT_TRUE(server.Messages().empty());
}

// --help is no mail: the usage on standard output, status 0, nothing else.
// A wrong command line shows the usage on standard error with status 64.
TEST_F(CmailFailureTest, HelpShowsTheUsageAWrongCommandLineToo) {
  // Run directly, without ClientRun, because standard output must be captured too.
  kalvento::testing::ProcessResult help =
      kalvento::testing::RunProcess(CMAIL_EXE, {"--help"}, dir_.path().string());
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_THAT(help.standardOutput, HasSubstr("Aufruf: cmail -host:"));
  EXPECT_THAT(help.standardOutput, HasSubstr("[-a:ANHANG] [-dsn:SFD]"));
  EXPECT_EQ(help.standardError, "");
  // An unknown option must print the usage on standard error only and leave standard output empty.
  kalvento::testing::ProcessResult wrong =
      kalvento::testing::RunProcess(CMAIL_EXE, {"--hilfe"}, dir_.path().string());
  EXPECT_EQ(wrong.exitStatus, 64);
  EXPECT_THAT(wrong.standardError, HasSubstr("Aufruf: cmail -host:"));
  EXPECT_EQ(wrong.standardOutput, "");
}

}  // namespace
}  // namespace kalvento::cmail::testing
