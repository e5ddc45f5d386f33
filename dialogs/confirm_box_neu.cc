/*
 * Sets the owner as application window, opens the question box, then puts the previous window back
 * before handing on the box's answer.
 */
#include "dialogs/confirm_box_neu.h"

#include "runtime/ui/boxes.h"
#include "runtime/ui/focus.h"

namespace kalvento::dialogs {

int ConfirmBoxNeu(std::shared_ptr<rt::ui::XbpPart> oOwner, const std::string& cMessage,
                  const std::string& cTitle, int nButtons, int nStyle, int nStartButton) {
  // SetAppWindow answers the window it replaces, and that is the one restored after the box
  // closes.
  std::shared_ptr<rt::ui::XbpPart> oAppWin = rt::ui::SetAppWindow(oOwner);
  int x = rt::ui::ConfirmBox(oOwner, cMessage, cTitle, nButtons, nStyle, nStartButton);
  rt::ui::SetAppWindow(oAppWin);
  return x;
}

}  // namespace kalvento::dialogs
