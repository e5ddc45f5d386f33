// cmail: sends one mail over SMTP with TLS and writes a result file; started by
// the mail dispatcher once per mail. See arguments.h for the command line.
#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/host_path.h"
#include "tools/cmail/arguments.h"
#include "tools/cmail/result_file.h"
#include "tools/cmail/send_mail.h"

namespace {

using namespace kalvento::cmail;

constexpr const char* kUsage =
    "Aufruf: cmail -host:BENUTZER:PASSWORT@SERVER:PORT -starttls -to:EMPFÄNGER -from:ABSENDER "
    "-reply-to:ANTWORT-AN -subject:BETREFF -body:TEXT -a:ANHANG -dsn:SFD -mdn -results:DATEI";

// Every text shown is cleared of the password, whatever the server echoed.
void Redact(std::string& text, const std::string& password) {
  if (password.empty()) return;
  for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3)) {
    text.replace(at, password.size(), "***");
  }
}

}  // namespace

int main(int argc, char** argv) {
  ParsedArguments parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  ResultFile result;
  std::string error;
  if (!parsed.resultsPath.empty() &&
      !result.Open(kalvento::rt::HostPath(parsed.resultsPath), error)) {
    std::fprintf(stderr, "cmail: %s\n", error.c_str());
    return kExitNoResultFile;
  }
  SendOutcome outcome;
  if (parsed.arguments) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    outcome = SendMail(*parsed.arguments);
    curl_global_cleanup();
  } else {
    outcome = Failure(Stage::kUsage, parsed.error, true);
  }
  Redact(outcome.message, parsed.password);
  Redact(outcome.reply.text, parsed.password);
  if (!outcome.accepted) {
    std::string line = "cmail: " + outcome.message;
    if (outcome.reply.code != 0) {
      line += " Antwort des Servers: " + std::to_string(outcome.reply.code) + " " +
              (outcome.reply.enhancedCode.empty() ? "" : outcome.reply.enhancedCode + " ") +
              outcome.reply.text;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    if (outcome.stage == Stage::kUsage) std::fprintf(stderr, "%s\n", kUsage);
  }
  if (!parsed.resultsPath.empty() &&
      !result.Commit(ResultJson(outcome, std::time(nullptr)), error)) {
    std::fprintf(stderr, "cmail: %s\n", error.c_str());
    return kExitNoResultFile;
  }
  return outcome.exitStatus;
}
