#pragma once

#include <memory>
#include <optional>

#include "runtime/ui/xbp_dialog.h"
#include "runtime/ui/xbp_tab_page.h"

namespace kalvento::dialogs {

// A tab page that holds an inner dialog window without title bar, `Fenster`,
// and offers that window's drawing area as its own drawingArea(), so that
// using code puts controls on a page exactly as on a dialog. The inner window
// is as wide as the page and 15 pixels lower, at {0, 0}: the band along the
// top edge stays free for the tab.
//
// New() is the page's init: it takes the tab page's six arguments (the size
// must be given) and makes the inner window with the page as parent, no owner,
// the page's presentation parameters and visibility. create() creates the page
// and then the inner window, so drawingArea() takes controls as soon as the
// page exists; destroy() takes both down. A tab made higher than the band
// (tabHeight set before create()) lowers the inner window by as much.
//
// Thread-safety: the window layer's thread only.
class QVTabPage : public rt::ui::XbpTabPage {
 public:
  static std::shared_ptr<QVTabPage> New(std::shared_ptr<rt::ui::XbpPart> oParent,
                                        std::shared_ptr<rt::ui::XbpPart> oOwner,
                                        std::optional<rt::ui::Point> aPos, rt::ui::Size aSize,
                                        rt::ui::PresParams aPP = {}, bool lVisible = true);

  std::string className() const override { return "QVTabPage"; }
  bool isDerivedFrom(std::string_view name) const override;
  using XbpPart::configure;
  using XbpPart::create;
  rt::ui::XbpPart& create() override;

  std::shared_ptr<rt::ui::XbpIWindow> drawingArea() const { return Fenster->drawingArea(); }

  // The inner window.
  std::shared_ptr<rt::ui::XbpDialog> Fenster;

 protected:
  using XbpTabPage::XbpTabPage;
};

// Height of the band above the inner window.
inline constexpr int kTabBand = 15;

}  // namespace kalvento::dialogs
