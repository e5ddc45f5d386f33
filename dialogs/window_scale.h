#pragma once

#include "runtime/context.h"

namespace kalvento::dialogs {

// The using code's scale factors for layouts drawn for an 800 x 600 desktop:
// nH = desktop width / 800, nV = desktop height / 600. The using code makes a
// record current for the extent of its work (WindowScaleScope scope(scale););
// the label and icon-bar windows read it. Reading it while none is current is
// the runtime error "undeclared variable". One thread.
struct WindowScale {
  static constexpr const char* kName = "nH";
  double nH = 1;
  double nV = 1;
};

using WindowScaleScope = rt::ContextScope<WindowScale>;

}  // namespace kalvento::dialogs
