#pragma once

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/cmail/test_mail_server.h"

namespace kalvento::cmail::testing {

// One mail as the dispatcher hands it to the client.
struct Job {
  std::string user = "mailer";
  std::string password = "secret";
  std::string host = "127.0.0.1";
  std::string port = "25";
  std::string to = "anna@example.org";
  std::string from = "buero@example.org";
  std::string replyTo = "antwort@example.org";
  std::string subject = "Rechnung";
  std::string body = "Guten Tag";
  std::string attachment;
  std::string results;

  // The one argument text, put together as the dispatcher does: only the
  // subject, the body and the result path are quoted.
  std::string CommandText() const {
    return "-host:" + user + ":" + password + "@" + host + ":" + port + " -starttls -to:" + to +
           " -from:" + from + " -reply-to:" + replyTo + " \"-subject:" + subject +
           "\" \"-body:" + body + "\" -a:" + attachment + " -dsn:SFD -mdn \"-results:" + results +
           "\"";
  }
};

// The argument list the dispatcher's text becomes when it is split at every
// blank outside quotation marks and the quotation marks are dropped: a value
// with blanks arrives in pieces, two blanks in a row leave an empty piece.
inline std::vector<std::string> SplitLikeDispatcher(const std::string& text) {
  std::vector<std::string> args(1);
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      args.emplace_back();
    } else {
      args.back().push_back(c);
    }
  }
  return args;
}

// The client started as its own process in folder `cwd`, standard input
// closed. A run that is not over after kBoundSeconds is ended by SIGALRM, so a
// client that hangs fails its test instead of holding it. With `beforeExec`,
// the child waits until that has been called with its process id (the id
// the client will run under). With `unprivileged`, a test run as root starts
// the client as the user "nobody", so that file permissions apply to it.
class ClientRun {
 public:
  static constexpr unsigned kBoundSeconds = 30;

  ClientRun(const std::vector<std::string>& args, const std::string& cwd,
            const std::function<void(pid_t)>& beforeExec = {}, bool unprivileged = false)
      : errFile_(cwd + "/../stderr-" + std::to_string(::getpid()) + ".txt") {
    int gate[2];
    if (::pipe(gate) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) > 0) {
      }
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      int devNull = ::open("/dev/null", O_RDONLY);
      int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(devNull, 0);
      ::dup2(err, 2);
      if (unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(125);
      }
      ::alarm(kBoundSeconds);  // kept across exec
      std::vector<char*> argv{const_cast<char*>(CMAIL_EXE)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(CMAIL_EXE, argv.data());
      ::_exit(127);
    }
    ::close(gate[0]);
    if (beforeExec) beforeExec(pid_);
    ::close(gate[1]);
  }
  ~ClientRun() {
    if (pid_ > 0) Wait();
  }
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status, -1 when a signal ended the client (named in standardError).
  kalvento::testing::ProcessResult Wait() {
    kalvento::testing::ProcessResult result;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::ifstream in(errFile_);
    std::stringstream text;
    text << in.rdbuf();
    result.standardError = text.str();
    ::unlink(errFile_.c_str());
    if (WIFEXITED(status)) {
      result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.standardError += "\n[ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    }
    return result;
  }

 private:
  std::string errFile_;
  pid_t pid_ = -1;
};

// A fresh folder with a certificate the client trusts (through SSL_CERT_FILE)
// and the client to run in it.
class CmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SSL_CERT_FILE", trusted_.cert.c_str(), 1);
    ::unsetenv("CURL_CA_BUNDLE");
  }

  kalvento::testing::ProcessResult Run(const std::vector<std::string>& args) {
    return ClientRun(args, dir_.path().string()).Wait();
  }
  kalvento::testing::ProcessResult Send(const Job& job) {
    return Run(SplitLikeDispatcher(job.CommandText()));
  }
  // A job for `server` whose result goes to NAME.result in the folder.
  Job JobFor(const TestMailServer& server, const std::string& name = "job") {
    Job job;
    job.port = std::to_string(server.port());
    job.results = dir_.file(name + ".result");
    return job;
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  kalvento::testing::TempDir dir_;
  TestCertificate trusted_{dir_.path(), "trusted"};
};

}  // namespace kalvento::cmail::testing
