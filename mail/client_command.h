#pragma once

#include <string>
#include <vector>

#include "mail/connection_settings.h"
#include "mail/job_file.h"

namespace kalvento::mail {

// The mail client's eleven arguments: "-host:" user ":" password "@" host ":"
// port, "-starttls", "-to:", "-from:", "-reply-to:", "-subject:", "-body:",
// "-a:" each with its value attached, "-dsn:SFD", "-mdn", "-results:" with the
// result path. Every value stays one argument, whatever it holds.
std::vector<std::string> ClientArguments(const ConnectionSettings& s, const MailJob& job,
                                         const std::string& cMailResName);

// The line of the command log "CL_CMail.txt": the arguments as one command
// line, subject, body, attachment, "-mdn" and the result path in quotation
// marks; no program path, no line end.
std::string ClientCommandLog(const ConnectionSettings& s, const MailJob& job,
                             const std::string& cMailResName);

}  // namespace kalvento::mail
