// Fuzzes a job file as the dispatcher takes it: the input is the file's name
// (up to the first line end) and its text. The fields are split, the job is
// judged, its paths derived, its client arguments built; the mail client's
// own parser must then read back the job's values unchanged, and a job that
// cannot be sent gets a result file that the dispatcher reads as a failure.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mail/client_command.h"
#include "mail/job_file.h"
#include "mail/job_paths.h"
#include "mail/result_status.h"
#include "tools/cmail/arguments.h"
#include "tools/cmail/text_encoding.h"

using kalvento::fuzz::Require;
namespace mail = kalvento::mail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\n');
  const std::string name(input.substr(0, cut));
  const std::string_view text = cut == std::string_view::npos ? "" : input.substr(cut + 1);

  const std::vector<std::string> fields = mail::SplitJobFields(text);
  Require(fields.size() <= 4, "at most four fields");
  std::string joined;
  for (size_t i = 0; i < fields.size(); ++i) {
    Require(fields[i].find("|||") == std::string::npos, "a field holds no separator");
    joined += (i > 0 ? "|||" : "") + fields[i];
  }
  Require(text.substr(0, joined.size()) == joined, "the fields are the text's start");

  const mail::MailJob job = mail::SplitJob(text);
  Require(job.cMail_Adr == (fields.empty() ? "" : fields[0]), "the recipient is the first field");

  const std::string why = mail::WhyNotSendable(name, text);
  Require(why.find_first_of("\r\n") == std::string::npos, "a reason is one line");
  if (!why.empty()) {
    const std::string result = mail::NotSendableResult(why);
    Require(mail::ResultStatusOf(result) == mail::ResultStatus::kFailure,
            "the result of a job that cannot be sent reads as a failure");
    return 0;
  }
  Require(!job.cMail_Adr.empty(), "a sendable job has a recipient");

  const std::string datver = "C:\\LUMO\\DATEN\\";
  const mail::JobPaths p = mail::DeriveJobPaths(datver, name);
  const size_t underscore = name.rfind('_');
  Require(p.cAuftrag == name.substr(underscore - 6, 6), "the order number");
  Require(p.cMailAusName == datver + mail::kOutboxFolder + name, "the job in the outbox");
  Require(p.cMailResName == datver + mail::kOutboxFolder + mail::ResultFileName(name),
          "the result in the outbox");
  Require(p.cMailFailure == datver + mail::kFailureFolder + mail::ResultFileName(name),
          "the result in the failure folder");
  Require(p.cMailGesendet == datver + mail::kSentFolder + p.cAuftrag + "\\" + name,
          "the job in its sent folder");

  // What the client reads of the arguments the dispatcher builds.
  const mail::ConnectionSettings settings{"mail.example.org", "anna", "geheim:@1", "587",
                                          "anna@example.org", "buero@example.org"};
  const auto parsed = kalvento::cmail::ParseArguments(
      mail::ClientArguments(settings, job, p.cMailResName));
  Require(parsed.arguments.has_value(), "the client takes the arguments of a sendable job");
  const auto& a = *parsed.arguments;
  using kalvento::cmail::Trim;
  Require(a.to == Trim(job.cMail_Adr), "recipient read back");
  Require(a.subject == job.cMail_Betr, "subject read back");
  Require(a.body == job.cMail_Body, "body read back");
  Require(a.attachment == Trim(job.cMail_Anhang), "attachment read back");
  Require(a.results == Trim(p.cMailResName), "result path read back");
  Require(a.password == "geheim:@1" && a.host == "mail.example.org" && a.port == 587,
          "server read back");
  return 0;
}
