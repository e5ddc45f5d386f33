#pragma once

#include <string>
#include <string_view>

#include "runtime/value.h"

namespace kalvento::dialogs {

// Runs the public routine named `cProc` with the arguments `optP` (at most
// five are passed) inside a procedure window of its own: a character-cell
// window of aWinSize = {columns, rows} cells at aWinPos = {x, y} on the desktop
// ({0, 0} centres it), titled `cTitle`, owned by the window in oOwner's cargo
// (a thread object whose cargo holds the thread's data dialog, or any window;
// a NIL cargo gives no owner). While the routine runs the window is the
// application window and modal for the application, text output goes to it
// in the colours "GR+/B,W+/R,,,N/W" with the cursor on, and its close box
// feeds the key Page Down instead of closing it, so a field input or a wait
// for Page Down in the routine comes to an end.
//
// Notifications of the work area that is current at the call are held back
// for the whole run. Afterwards the window is gone, the previous application
// window and input focus (when one had it) are back, the caller's work area
// is selected again and stands on its record again (when a table is open in
// it), and its notifications flow again: a data dialog bound to the area
// hears nothing of what the routine did there. The runtime setting 43 is 1
// after every run.
//
// When the routine fails with a runtime error, the window is hidden and
// destroyed and the application window and focus are given back before the
// error travels on; the work area is left as the routine left it, with its
// notifications still held back.
//
// A `cProc` that names no public routine is the runtime error "undefined
// function"; sizes or positions that are not two numbers, or an oOwner that is
// no object with a cargo, are runtime errors before any window exists.
// Blocks the calling thread (the window layer's) until the routine returns.
void RunWin(const rt::Value& oOwner, std::string_view cProc, const rt::Value& aWinSize,
            const rt::Value& aWinPos, const std::string& cTitle, const rt::Args& optP = {});

}  // namespace kalvento::dialogs
