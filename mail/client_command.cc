/*
 * Builds the mail client's command from settings, a job and the result path, as separate arguments
 * and as one log line, both opening with the same "-host:" option.
 */
#include "mail/client_command.h"

namespace kalvento::mail {
namespace {

std::string HostOption(const ConnectionSettings& s) {
  // Fields are joined with ":" and "@" as they stand, so a user holding ":" or a host or port
  // holding "@" reads back split differently.
  return "-host:" + s.cSend_User + ":" + s.cSend_PW + "@" + s.cSend_Host + ":" + s.cSend_Port;
}

}  // namespace

std::vector<std::string> ClientArguments(const ConnectionSettings& s, const MailJob& job,
                                         const std::string& cMailResName) {
  // One element per option keeps blanks in subject or body inside their argument, with no quoting.
  return {HostOption(s),
          "-starttls",
          "-to:" + job.cMail_Adr,
          "-from:" + s.cSend_From,
          "-reply-to:" + s.cSend_Back,
          "-subject:" + job.cMail_Betr,
          "-body:" + job.cMail_Body,
          "-a:" + job.cMail_Anhang,
          "-dsn:SFD",
          "-mdn",
          "-results:" + cMailResName};
}

std::string ClientCommandLog(const ConnectionSettings& s, const MailJob& job,
                             const std::string& cMailResName) {
  // Only subject, body, attachment, "-mdn" and result path get quotation marks here.
  return HostOption(s) + " -starttls -to:" + job.cMail_Adr + " -from:" + s.cSend_From +
         " -reply-to:" + s.cSend_Back + " \"-subject:" + job.cMail_Betr +
         "\" \"-body:" + job.cMail_Body + "\" \"-a:" + job.cMail_Anhang +
         "\" -dsn:SFD \"-mdn\" \"-results:" + cMailResName + "\"";
}

}  // namespace kalvento::mail
