#pragma once

#include <chrono>
#include <functional>

#include "tools/cmail/arguments.h"
#include "tools/cmail/send_outcome.h"

namespace kalvento::cmail {

// Sends the mail the arguments describe and says what became of it. Checks
// the addresses and opens the attachment before it connects, so a mail never
// leaves without its attachment; the attachment is read, encoded and sent
// piece by piece, so memory does not grow with its size. Asks for delivery
// status notifications only when the server offers them, and for a read
// receipt to the sender always. The whole mail must be done within `limit` on
// the runtime's current clock, and the session then ends with QUIT. `reached`,
// when given, follows the stage the mail has got to. One call per thread at a
// time (libcurl's global set-up is the caller's).
SendOutcome SendMail(const MailArguments& arguments,
                     std::chrono::seconds limit = std::chrono::minutes(5),
                     Stage* reached = nullptr);

// Runs `send` and returns its outcome; anything it throws becomes a failure at
// the stage `reached` holds then, with exit status 70, so that no mail is
// without a result.
SendOutcome Guarded(const Stage& reached, const std::function<SendOutcome()>& send);

}  // namespace kalvento::cmail
