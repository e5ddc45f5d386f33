/*
 * Two console helpers: Sage positions the cursor and then writes text, and SETFUNCTION binds a
 * function key to a block that feeds a fixed text into the keyboard buffer.
 */
#include "tables/console_routines.h"

#include "runtime/ui/keyboard.h"
#include "runtime/ui/xbp_crt.h"

namespace kalvento::tables {

void Sage(int row, int col, const std::string& text) {
  rt::ui::DevPos(row, col);
  rt::ui::DevOut(text);
}

int FunctionKeyCode(int fKey) { return fKey == 1 ? 28 : 1 - fKey; }

rt::CodeBlock SETFUNCTION(int fKey, const std::string& text) {
  // The block keeps its own copy of the text.
  rt::CodeBlock feed([text](const rt::Args&) {
    rt::ui::Keyboard(text);
    return rt::Value();
  });
  return rt::ui::SetKey(FunctionKeyCode(fKey), std::move(feed));
}

}  // namespace kalvento::tables
