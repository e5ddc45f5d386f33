#pragma once

#include <QColor>
#include <optional>

namespace kalvento::rt::ui {

// System colours: negative colour numbers name a colour of the window
// system's palette instead of an RGB value, so a window follows the user's
// colour scheme.
inline constexpr int kSysColourBarFace = -24;   // face of buttons, tool and icon bars
inline constexpr int kSysColourTextBase = -47;  // background of text views and entries

// The colour a system colour number stands for in the application's current
// palette; std::nullopt for numbers the layer does not know (callers keep the
// toolkit's colour then). Needs the window layer running.
std::optional<QColor> SystemColour(int number);

}  // namespace kalvento::rt::ui
