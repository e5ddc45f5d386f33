// QVDialog::AddLabel and AddIconBar: small frameless windows over the
// dialog's title bar and below its menu bar, owned by the dialog.
#include <algorithm>

#include "dialogs/qv_dialog.h"
#include "dialogs/window_scale.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/part_methods.h"
#include "runtime/ui/system_colours.h"
#include "runtime/ui/window_metrics.h"
#include "runtime/ui/xbp_static.h"

namespace kalvento::dialogs {
namespace {

namespace ui = rt::ui;

// Dialog border style 1 of the window layer's numbering.
constexpr int kStripBorder = 1;

// A metric member that create() has set; the runtime's error otherwise.
double Metric(const std::optional<int>& value, const char* name) {
  if (!value) throw rt::RuntimeError("data type error", std::string(name) + " ist NIL");
  return *value;
}

// A frameless window on the desktop that moves with its owner.
std::shared_ptr<ui::XbpDialog> OwnedStrip(const std::shared_ptr<XbpPart>& owner, Point pos,
                                          Size size) {
  auto strip = std::make_shared<ui::XbpDialog>(ui::AppDesktop(), owner, pos, size);
  strip->movewithOwner = true;
  strip->border = kStripBorder;
  strip->titleBar = false;
  strip->minButton = false;
  strip->maxButton = false;
  // Keys stay with the dialog: an action of the strip's buttons by keyboard
  // leaves the focus in the dialog's field.
  strip->takesFocus = false;
  strip->create();
  return strip;
}

}  // namespace

QVDialog& QVDialog::AddLabel(const std::string& cCaption) {
  double title = Metric(nHeightTitlebar, "nHeightTitlebar");
  const WindowScale& scale = WindowScaleScope::Current();
  Size s = currentSize();
  Point p = currentPos();
  // Over the right end of the title bar, 30 x nH left of the right edge. A
  // title bar that a window manager draws has its buttons and the title
  // there: the label goes just below it, over the band the menu bar would
  // take, so that it covers neither.
  // It is as high as the title bar, or lower where the band above the icon
  // bar is lower.
  const bool framed = ui::WindowManagerFrame();
  const double below = framed ? ui::FrameTop() : 0;
  const double height =
      framed ? std::max(1.0, std::min(title, title + Metric(nHeightMenubar, "nHeightMenubar") - below))
             : title;
  auto label = OwnedStrip(shared_from_this(),
                          Point{p.x + s.width - 130 * scale.nH, p.y + s.height - below - height},
                          Size{100 * scale.nH, height});
  // The text fills what the window has to show it in: its drawing area.
  auto text = std::make_shared<ui::XbpStatic>(label->drawingArea(), nullptr, Point{0, 0},
                                              label->drawingArea()->currentSize());
  text->autoSize = false;
  text->setCaption(rt::Value(cCaption));
  text->create();
  label->cargo = ui::ValueOfPart(text);
  oLabel = label;
  return *this;
}

QVDialog& QVDialog::AddIconBar() {
  double title = Metric(nHeightTitlebar, "nHeightTitlebar");
  double menu = Metric(nHeightMenubar, "nHeightMenubar");
  double border = Metric(nWidthBorder, "nWidthBorder");
  const WindowScale& scale = WindowScaleScope::Current();
  double hBar = std::min(menu, menu * scale.nV);
  Size s = currentSize();
  Point p = currentPos();
  auto bar =
      OwnedStrip(shared_from_this(), Point{p.x + border, p.y + s.height - title - menu - hBar},
                 Size{s.width - border * 2, hBar});
  bar->drawingArea()->setColorBG(ui::kSysColourBarFace);
  oIconBar = bar;
  return *this;
}

}  // namespace kalvento::dialogs
