/*
 * Maps each failure stage to the name the result file uses, and builds failure outcomes whose exit
 * status comes from the stage first and from whether the failure is permanent second.
 */
#include "tools/cmail/send_outcome.h"

namespace kalvento::cmail {

const char* StageName(Stage stage) {
  switch (stage) {
    case Stage::kNone:
      return "";
    case Stage::kUsage:
      return "usage";
    case Stage::kSetup:
      return "setup";
    case Stage::kAttachment:
      return "attachment";
    case Stage::kConnect:
      return "connect";
    case Stage::kTls:
      return "TLS";
    case Stage::kLogin:
      return "login";
    case Stage::kSender:
      return "sender";
    case Stage::kRecipient:
      return "recipient";
    case Stage::kData:
      return "data";
  }
  // Reached only for a value outside the enumerators, which gets the same empty name as kNone.
  return "";
}

SendOutcome Failure(Stage stage, std::string message, bool permanent, SmtpReply reply) {
  SendOutcome outcome;
  outcome.stage = stage;
  outcome.message = std::move(message);
  outcome.reply = std::move(reply);
  // Usage, set-up and attachment keep their own statuses whatever `permanent` says; for example, a
  // permanent connect failure exits 69 and a temporary one exits 75.
  outcome.exitStatus = stage == Stage::kUsage        ? kExitUsage
                       : stage == Stage::kSetup      ? kExitConfig
                       : stage == Stage::kAttachment ? kExitNoAttachment
                       : permanent                   ? kExitPermanent
                                                     : kExitTemporary;
  return outcome;
}

}  // namespace kalvento::cmail
