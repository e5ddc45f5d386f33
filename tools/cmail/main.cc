// cmail: sends one mail over SMTP with TLS and writes a result file; started by
// the mail dispatcher once per mail. See arguments.h for the command line.
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/host_path.h"
#include "tools/cmail/arguments.h"
#include "tools/cmail/result_file.h"
#include "tools/cmail/send_mail.h"
#include "tools/cmail/text_encoding.h"

namespace {

using namespace kalvento::cmail;

constexpr const char* kUsage =
    "Aufruf: cmail -host:BENUTZER:PASSWORT@SERVER:PORT -starttls -to:EMPFÄNGER -from:ABSENDER "
    "-reply-to:ANTWORT-AN -subject:BETREFF -body:TEXT [-a:ANHANG] [-dsn:SFD] -mdn -results:DATEI";

// Every text shown is cleared of the password, whatever the server echoed.
void Redact(std::string& text, const std::string& password) {
  if (password.empty()) return;
  for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3)) {
    text.replace(at, password.size(), "***");
  }
}

// The password stands in the process's own argument memory, which every user
// of the machine can read (/proc/PID/cmdline); it is blanked there as soon as
// it has been taken, which leaves it readable for a moment only.
void BlankPassword(int argc, char** argv, const std::vector<ArgumentSpan>& spans) {
  for (const ArgumentSpan& span : spans) {
    if (span.argument + 1 >= static_cast<size_t>(argc)) continue;
    char* arg = argv[span.argument + 1];
    if (span.offset + span.length > std::strlen(arg)) continue;
    std::memset(arg + span.offset, '*', span.length);
  }
}

// What the result file says until the mail's outcome is known: should the
// client end before that, the mail counts as failed rather than being sent
// again unasked.
std::string Placeholder() {
  SendOutcome outcome =
      Failure(Stage::kNone,
              "Das Mail-Programm endete, bevor feststand, ob die Mail angekommen ist.", false);
  outcome.exitStatus = kExitInternal;
  return ResultJson(outcome, std::time(nullptr));
}

void Report(const SendOutcome& outcome) {
  std::string line = "cmail: " + outcome.message;
  if (outcome.reply.code != 0) {
    line += " Antwort des Servers: " + std::to_string(outcome.reply.code) + " " +
            (outcome.reply.enhancedCode.empty() ? "" : outcome.reply.enhancedCode + " ") +
            outcome.reply.text;
  }
  std::fprintf(stderr, "%s\n", ForTerminal(line).c_str());
  if (outcome.stage == Stage::kUsage) std::fprintf(stderr, "%s\n", kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s\n", kUsage);
    std::printf("Sendet eine Mail über SMTP mit TLS und schreibt das Ergebnis in -results:.\n"
                "-a: (Anhang) und -dsn: (Zustellbenachrichtigung) dürfen fehlen.\n");
    return 0;
  }
  ParsedArguments parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  BlankPassword(argc, argv, parsed.passwordSpans);
  ResultFile result;
  std::string error;
  if (!parsed.resultsPath.empty() &&
      !result.Open(kalvento::rt::HostPathKeepingName(parsed.resultsPath), Placeholder(), error)) {
    std::fprintf(stderr, "cmail: %s\n", ForTerminal(error).c_str());
    return kExitNoResultFile;
  }
  Stage reached = Stage::kUsage;
  SendOutcome outcome = Guarded(reached, [&] {
    if (!parsed.arguments) return Failure(Stage::kUsage, parsed.error, true);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SendOutcome sent = SendMail(*parsed.arguments, std::chrono::minutes(5), &reached);
    curl_global_cleanup();
    return sent;
  });
  Redact(outcome.message, parsed.password);
  Redact(outcome.reply.text, parsed.password);
  if (!outcome.accepted) Report(outcome);
  if (!parsed.resultsPath.empty() &&
      !result.Commit(ResultJson(outcome, std::time(nullptr)), error)) {
    std::fprintf(stderr, "cmail: %s\n", ForTerminal(error).c_str());
    return kExitNoResultFile;
  }
  return outcome.exitStatus;
}
