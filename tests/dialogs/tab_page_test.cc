/*
 * Tests QVTabPage, a tab page that builds its inner window `Fenster` at construction and uses that
 * window's drawing area as its own, so controls placed on the page land in the inner window. On
 * create the inner window fills the page below a band kept free for the tab, 15 pixels by default
 * or `tabHeight` if set before create. Destroying the page takes the inner window and its controls
 * down with it. The fixture supplies an 800 x 600 desktop and a 500 x 400 dialog as parent.
 */
#include "dialogs/tab_page.h"

#include <gtest/gtest.h>

#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_push_button.h"

namespace kalvento::dialogs {
namespace {

namespace ui = rt::ui;
using ui::Point;
using ui::Size;

class TabPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureWindowLayer();
    ui::FixDesktopSize(Size{800, 600});
    dlg_ = std::make_shared<ui::XbpDialog>(nullptr, nullptr, Point{100, 100}, Size{500, 400});
    dlg_->create();
  }
  void TearDown() override {
    dlg_->destroy();
    ui::FixDesktopSize(std::nullopt);
  }
  std::shared_ptr<ui::XbpDialog> dlg_;
};

TEST_F(TabPageTest, TheInnerWindowFillsThePageBelowTheTabBandAndTakesTheControls) {
  // These presentation parameters are expected unchanged on the inner window.
  ui::PresParams pp = {{ui::kPPFont, rt::Value("9.Arial")}};
  auto page = QVTabPage::New(dlg_->drawingArea(), nullptr, Point{10, 10}, Size{400, 300}, pp);
  page->setCaption(rt::Value("~Adresse"));
  // The inner window and its drawing area exist before the page is created.
  ASSERT_NE(page->Fenster, nullptr);
  EXPECT_EQ(page->drawingArea(), page->Fenster->drawingArea());
  EXPECT_EQ(page->Fenster->setParent(), page);
  EXPECT_EQ(page->Fenster->setOwner(), nullptr);
  EXPECT_FALSE(page->Fenster->titleBar);
  EXPECT_FALSE(page->Fenster->minButton);
  EXPECT_FALSE(page->Fenster->maxButton);
  EXPECT_FALSE(page->Fenster->sysMenu);
  EXPECT_EQ(page->Fenster->presParams(), pp);

  page->create();
  EXPECT_EQ(page->Fenster->status(), ui::kStatusCreate);
  EXPECT_EQ(page->Fenster->currentPos(), (Point{0, 0}));
  // The page is 300 high; less the 15-pixel band this leaves 285.
  EXPECT_EQ(page->Fenster->currentSize(), (Size{400, 285}));
  // The band of 15 pixels at the top of the page stays free for the tab.
  EXPECT_EQ(page->Fenster->widget()->geometry(), QRect(0, 15, 400, 285));
  EXPECT_EQ(page->drawingArea()->currentSize(), (Size{400, 285}));
  EXPECT_TRUE(page->isDerivedFrom("XbpTabPage"));

  auto button =
      std::make_shared<ui::XbpPushButton>(page->drawingArea(), nullptr, Point{5, 5}, Size{80, 24});
  button->create();
  // The control's y of 5 counts from the bottom of the 285-high area, so its top edge is at 285 -
  // 5 - 24 = 256.
  EXPECT_EQ(button->widget()->geometry(), QRect(5, 285 - 5 - 24, 80, 24));
  EXPECT_TRUE(button->widget()->isVisibleTo(dlg_->widget()));

  page->destroy();
  EXPECT_EQ(page->Fenster->status(), ui::kStatusInit);
  EXPECT_EQ(button->status(), ui::kStatusInit);
}

TEST_F(TabPageTest, AHigherTabLowersTheInnerWindowByAsMuch) {
  auto page = QVTabPage::New(dlg_->drawingArea(), nullptr, Point{10, 10}, Size{400, 300});
  // Set before create, so the inner window is placed at y 22 and is 300 - 22 = 278 high.
  page->tabHeight = 22;
  page->create();
  EXPECT_EQ(page->Fenster->widget()->geometry(), QRect(0, 22, 400, 278));
  EXPECT_EQ(page->drawingArea()->currentSize(), (Size{400, 278}));
  page->destroy();
}

TEST_F(TabPageTest, AnInvisiblePageHasAnInvisibleInnerWindow) {
  // With no position and visible set to false, the inner window is 100 - 15 = 85 high and is not
  // shown.
  auto page = QVTabPage::New(dlg_->drawingArea(), nullptr, std::nullopt, Size{200, 100}, {}, false);
  page->create();
  EXPECT_FALSE(page->Fenster->IsVisible());
  EXPECT_EQ(page->Fenster->currentSize(), (Size{200, 85}));
  page->destroy();
}

}  // namespace
}  // namespace kalvento::dialogs
