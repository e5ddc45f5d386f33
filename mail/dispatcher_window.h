#pragma once

#include "mail/dispatcher_context.h"

namespace kalvento::mail {

// The mail dispatcher: makes its shared context current, reads the data
// directory from the table mwstdat, and then either opens the connection
// settings in the editor window (the Ctrl key held down at start) or shows the
// dispatcher window (outbox and failure views, "Senden", "Ende",
// "Wiederholen") and runs its event loop until the window is closed (Esc,
// F10, "Ende", the close box). Runs on the window layer's thread.
void alte_Ma_in_();

// A fresh context: the default data directory, CR LF, the scale factors of
// the desktop's current size, no views.
DispatcherContext NewDispatcherContext();

// alte_Ma_in_ on a context the caller made (its readDataDirectory is used).
void RunDispatcher(DispatcherContext& ctx);

}  // namespace kalvento::mail
