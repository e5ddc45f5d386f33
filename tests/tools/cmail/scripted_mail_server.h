#pragma once

#include <filesystem>
#include <string>

#include "tests/tools/cmail/test_mail_server.h"

namespace kalvento::cmail::testing {

// scripted_smtp_server.py: a server that goes wrong in one chosen way (the
// scenarios are listed in the script), with STARTTLS on `certificate` and any
// login taken. The command lines the client sent are kept for Log(). The
// object's life is the server's; not thread-safe.
class ScriptedMailServer {
 public:
  ScriptedMailServer(const std::string& scenario, const TestCertificate& certificate,
                     const std::filesystem::path& log)
      : log_(log),
        process_({"/usr/bin/python3", SCRIPTED_SMTP_SERVER, "--scenario", scenario, "--cert",
                  certificate.cert, "--key", certificate.key, "--log", log.string()}) {}

  int port() const { return process_.port(); }
  // The client's command lines so far, each ended by "\n" (AUTH without its data).
  std::string Log() const { return ReadFile(log_); }

 private:
  std::filesystem::path log_;
  ServerProcess process_;
};

}  // namespace kalvento::cmail::testing
