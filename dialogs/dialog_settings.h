#pragma once

#include <optional>
#include <string>

#include "runtime/context.h"

namespace kalvento::dialogs {

// The font and series settings of the code that uses the data dialogs. The
// using code declares them by making a record current for the extent of its
// work (DialogSettingsScope scope(settings);); QVDialog::init reads cBfont and
// cSerieBM from it and writes the font it chooses into cFont, so the using
// code can give its own controls the same font. A dialog initialised while no
// record is current raises the runtime error "undeclared variable".
//
// One record per thread is current at a time (scopes nest); not shared
// between threads.
struct DialogSettings {
  static constexpr const char* kName = "cBfont";

  // Preferred font "size.face" ("10.Arial"), or none: the desktop width decides.
  std::optional<std::string> cBfont;
  // Series code of the application; "F" keeps the dialog's border and system menu.
  std::string cSerieBM;
  // The font the last QVDialog::init chose.
  std::string cFont;
};

using DialogSettingsScope = rt::ContextScope<DialogSettings>;

}  // namespace kalvento::dialogs
