#pragma once

#include <string>

#include "runtime/value.h"

namespace kalvento::tables {

// Two small console routines of the table library. One thread.

// Writes `text` at row `row`, column `col` of the runtime's current output
// device (DevPos, then DevOut): the character-cell window when one is the
// output device, standard output otherwise, where the position is not shown.
void Sage(int row, int col, const std::string& text);

// Binds function key `fKey` (1 to 10) so that pressing it while keys are read
// feeds `text` into the keyboard buffer. F1 has key code 28, F2 to F10 the
// codes -1 to -9 (any other number n: 1 - n). Returns the action bound to
// that key before (an empty block when none). Called by name "__SETFUNCTION".
rt::CodeBlock SETFUNCTION(int fKey, const std::string& text);

// The key code SETFUNCTION binds for function key number `fKey`.
int FunctionKeyCode(int fKey);

}  // namespace kalvento::tables
