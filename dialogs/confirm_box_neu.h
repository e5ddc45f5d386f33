#pragma once

#include <memory>
#include <string>

#include "runtime/ui/xbp_part.h"

namespace kalvento::dialogs {

// The question box with all six of its arguments (see rt::ui::ConfirmBox for
// the button sets, styles and answers), with `oOwner` as the application
// window while the box is open; afterwards the application window is the one
// before the call, whatever the answer. Answers the number of the button
// pressed, as ConfirmBox answers it. Blocks the calling thread until the user
// answers; the window layer's thread only.
int ConfirmBoxNeu(std::shared_ptr<rt::ui::XbpPart> oOwner, const std::string& cMessage,
                  const std::string& cTitle, int nButtons = 0, int nStyle = 0,
                  int nStartButton = 0);

}  // namespace kalvento::dialogs
