/*
 * Builds the tab page declared in the header. New() makes the page and then its inner title-less
 * dialog, sized to leave the tab band free. create() first adjusts that dialog's height for a
 * taller tab, then creates the page and after it the dialog, so the dialog's parent already exists
 * when the dialog is created.
 */
#include "dialogs/tab_page.h"

#include "runtime/text.h"

namespace kalvento::dialogs {

namespace ui = rt::ui;

std::shared_ptr<QVTabPage> QVTabPage::New(std::shared_ptr<ui::XbpPart> oParent,
                                          std::shared_ptr<ui::XbpPart> oOwner,
                                          std::optional<ui::Point> aPos, ui::Size aSize,
                                          ui::PresParams aPP, bool lVisible) {
  // make_shared cannot reach the protected constructor.
  std::shared_ptr<QVTabPage> page(
      new QVTabPage(std::move(oParent), std::move(oOwner), aPos, aSize, aPP, lVisible));
  // The inner window is the page's height less kTabBand: a page 400 high gets a window 385 high at
  // the page's top-left corner.
  page->Fenster = std::make_shared<ui::XbpDialog>(page, nullptr, ui::Point{0, 0},
                                                  ui::Size{aSize.width, aSize.height - kTabBand},
                                                  std::move(aPP), lVisible);
  page->Fenster->minButton = false;
  page->Fenster->maxButton = false;
  page->Fenster->sysMenu = false;
  page->Fenster->titleBar = false;
  return page;
}

bool QVTabPage::isDerivedFrom(std::string_view name) const {
  return rt::EqualsIgnoreCase(name, "QVTabPage") || XbpTabPage::isDerivedFrom(name);
}

ui::XbpPart& QVTabPage::create() {
  // Returning early on an already created page keeps the page and its inner window from being
  // created twice.
  if (status() == ui::kStatusCreate) return *this;
  // A tab made higher than the band keeps the band free all the same.
  if (tabHeight > kTabBand && Fenster->status() != ui::kStatusCreate) {
    ui::Size inner = Fenster->currentSize();
    // For a page 300 high with tabHeight 25, the inner window becomes 275 high and keeps its
    // width.
    Fenster->setSize(ui::Size{inner.width, size_.height - tabHeight});
  }
  XbpTabPage::create();
  Fenster->create();
  return *this;
}

}  // namespace kalvento::dialogs
