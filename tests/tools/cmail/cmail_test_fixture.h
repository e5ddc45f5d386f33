#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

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

// A fresh folder with a certificate the client trusts (through SSL_CERT_FILE)
// and the client to run in it.
class CmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SSL_CERT_FILE", trusted_.cert.c_str(), 1);
    ::unsetenv("CURL_CA_BUNDLE");
  }

  kalvento::testing::ProcessResult Run(const std::vector<std::string>& args) {
    return kalvento::testing::RunProcess(CMAIL_EXE, args, dir_.path().string());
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
