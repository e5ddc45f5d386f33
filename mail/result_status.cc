/*
 * Classifies a mail client's result by searching its text for two fixed status strings, failure
 * first.
 */
#include "mail/result_status.h"

#include "runtime/files.h"

namespace kalvento::mail {
namespace {

constexpr std::string_view kFailureStatus = "\"status\": \"failure\"";
constexpr std::string_view kAcceptedStatus = "\"status\": \"accepted\"";

}  // namespace

ResultStatus ResultStatusOf(std::string_view text) {
  // The order matters: a text holding both strings is kFailure.
  if (text.find(kFailureStatus) != std::string_view::npos) return ResultStatus::kFailure;
  if (text.find(kAcceptedStatus) != std::string_view::npos) return ResultStatus::kAccepted;
  return ResultStatus::kNeither;
}

ResultStatus ReadResultStatus(const std::string& hostPath) {
  rt::PlainRead r = rt::ReadPlainFile(hostPath, kResultLimit);
  // Only the first kResultLimit bytes are searched, so a status beyond them gives kNeither.
  if (!r.ok()) return ResultStatus::kNone;
  return ResultStatusOf(r.text);
}

}  // namespace kalvento::mail
