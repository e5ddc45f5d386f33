#pragma once

namespace kalvento::dialogs {

// Registers the framework's windows for code that calls them by name: the
// public routines "RunWin" and "ConfirmBoxNeu" with their positional
// arguments, and the class function "QVTabPage" (QVTabPage():new(oParent,
// oOwner, aPos, aSize, aPP, lVisible), whose pages answer the tab page's
// methods and the members Fenster and drawingArea). Idempotent.
void RegisterWindowRoutines();

}  // namespace kalvento::dialogs
