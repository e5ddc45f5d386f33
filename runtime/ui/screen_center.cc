/*
 * Centres a part within its parent's current size and, when asked, moves the part there.
 */
#include "runtime/ui/screen_center.h"

namespace kalvento::rt::ui {

Point ScreenCenter(XbpPart& oXbp, bool lSet) {
  std::shared_ptr<XbpPart> parent = oXbp.setParent();
  Size p = parent ? parent->currentSize() : Size{};
  Size w = oXbp.currentSize();
  // A 400x300 parent and a 100x100 window give (150, 100).
  Point pos{(p.width - w.width) / 2, (p.height - w.height) / 2};
  if (lSet) oXbp.setPos(pos);
  return pos;
}

}  // namespace kalvento::rt::ui
