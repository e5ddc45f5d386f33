#pragma once

namespace kalvento::mail {

// Registers the dispatcher's public routines by name: alte_Ma_in_,
// MailAusgang, SendeFehler, Wiederholen, Senden, Mails_Senden, and the window
// routines (Modaldialog_FM, Modaldialog_ml, ScreenCenter, TextEditor).
// Senden called by name takes the failure view's text as its argument; the
// replaced text does not reach the caller, as a by-name call passes values.
void RegisterMailRoutines();

}  // namespace kalvento::mail
