#pragma once

#include <QPointer>

#include "runtime/ui/xbp_part.h"

namespace kalvento::rt::ui {

// A tab page: an area with its caption on a tab along its top edge. The tab
// is tabHeight pixels high and spans the page's width from preOffset per cent
// (counted from the left edge) to postOffset per cent (counted from the right
// edge); the defaults put one tab on the left fifth. Pages of one parent share
// position and size, so their tabs stand side by side in one band when their
// offsets differ. The band beside a page's own tab belongs to the pages
// behind it: their tabs show there and take the clicks.
//
// One page of a parent is in front: its tab is joined to it and its controls
// show; the pages behind show only their tabs. The first page created under a
// parent comes in front, later ones go behind it. A click on a tab, its
// caption's shortcut (through the shortcut manager) or a posted tab-page
// activate event brings the page forward and runs the activate callback.
// Children are placed on the page, from its lower left corner.
//
// The window layer's thread only.
class XbpTabPage : public XbpPart {
 public:
  using XbpPart::XbpPart;
  std::string className() const override { return "XbpTabPage"; }
  bool isDerivedFrom(std::string_view name) const override;

  using XbpPart::create;
  XbpPart& create() override;

  // Settings, read by create() and configure().
  int tabHeight = 15;
  double preOffset = 0;
  double postOffset = 80;

  // True while another page of the group lies in front of this one.
  bool minimized() const { return minimized_; }
  // Brings the page forward and puts its siblings behind it.
  bool maximize();
  // Puts the page behind: only its tab shows.
  bool minimize();

  QWidget* childArea() const override;

 protected:
  QWidget* buildWidget(QWidget* qtParent) override;
  void applyCaption() override;
  void placeWidget() override;
  void onActivate(const Value& mp1) override;

 private:
  void showFront(bool front);

  bool minimized_ = false;
  QPointer<QWidget> content_;
};

}  // namespace kalvento::rt::ui
