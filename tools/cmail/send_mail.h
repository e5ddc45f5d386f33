#pragma once

#include <chrono>

#include "tools/cmail/arguments.h"
#include "tools/cmail/send_outcome.h"

namespace kalvento::cmail {

// Sends the mail the arguments describe and says what became of it. Checks
// the addresses and reads the attachment before it connects, so a mail never
// leaves without its attachment. Asks for delivery status notifications only
// when the server offers them, and for a read receipt to the sender always.
// The whole mail must be done within `limit`. Never throws; one call per
// thread at a time (libcurl's global set-up is the caller's).
SendOutcome SendMail(const MailArguments& arguments,
                     std::chrono::seconds limit = std::chrono::minutes(5));

}  // namespace kalvento::cmail
