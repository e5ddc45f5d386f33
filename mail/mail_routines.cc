/*
 * Binds the dispatcher's routines to names in the runtime's routine table. Each one is a lambda
 * that turns rt::Args into a plain call and wraps the answer in rt::Value.
 */
#include "mail/mail_routines.h"

#include "mail/dispatcher_window.h"
#include "mail/mail_folders.h"
#include "mail/sending_run.h"
#include "mail/window_routines.h"
#include "runtime/routines.h"

namespace kalvento::mail {
namespace {

std::string TextArg(const rt::Args& args) {
  // A missing or non-text first argument becomes an empty string, which Wiederholen treats as a
  // placeholder.
  return !args.empty() && args[0].isText() ? args[0].text() : std::string();
}

}  // namespace

void RegisterMailRoutines() {
  RegisterWindowRoutines();
  rt::RegisterRoutine("alte_Ma_in_", [](const rt::Args&) {
    alte_Ma_in_();
    return rt::Value();
  });
  rt::RegisterRoutine("MailAusgang",
                      [](const rt::Args& a) { return rt::Value(MailAusgang(TextArg(a))); });
  rt::RegisterRoutine("SendeFehler",
                      [](const rt::Args& a) { return rt::Value(SendeFehler(TextArg(a))); });
  rt::RegisterRoutine("Wiederholen",
                      [](const rt::Args& a) { return rt::Value(Wiederholen(TextArg(a))); });
  rt::RegisterRoutine("Senden", [](const rt::Args& a) {
    // A local is needed because Senden takes a non-const reference and the arguments are const.
    std::string cMessage = TextArg(a);
    return rt::Value(Senden(cMessage));
  });
  rt::RegisterRoutine("Mails_Senden", [](const rt::Args&) { return rt::Value(Mails_Senden()); });
}

}  // namespace kalvento::mail
