#pragma once

#include "runtime/value.h"

namespace kalvento::rt {

// The runtime's numbered settings, one table for the process. Set(n) answers
// setting n; Set(n, value) replaces it and answers the value it had. A setting
// that was never given a value is NIL. Numbers outside 1 ... 999 are the
// runtime error "argument error". Safe to call from any thread.
//
// The table keeps what code puts in for code that reads it back; it attaches
// no behaviour of its own to a number (RunWin leaves 43 at 1 after each run).
Value Set(int number);
Value Set(int number, const Value& value);

// Registers "Set" as a public routine: Set(n) or Set(n, value).
void RegisterSettingRoutines();

}  // namespace kalvento::rt
