/*
 * Maps the two known negative system colour numbers to roles of the current application palette;
 * any other number gives no colour.
 */
#include "runtime/ui/system_colours.h"

#include <QApplication>
#include <QPalette>

namespace kalvento::rt::ui {

std::optional<QColor> SystemColour(int number) {
  QPalette palette = QApplication::palette();
  switch (number) {
    case kSysColourBarFace:
      return palette.color(QPalette::Button);
    case kSysColourTextBase:
      return palette.color(QPalette::Base);
    default:
      return std::nullopt;
  }
}

}  // namespace kalvento::rt::ui
