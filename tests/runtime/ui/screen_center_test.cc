/*
 * Checks ScreenCenter, which answers the position that centres a dialog on the desktop, or a
 * control in its parent's drawing area, and moves the part there only when its second argument is
 * true. The expected positions are half the leftover space, so fractions stay and a window larger
 * than the desktop gets negative coordinates.
 */
#include "runtime/ui/screen_center.h"

#include "runtime/ui/xbp_push_button.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

class ScreenCenterTest : public testing::UiTest {};

TEST_F(ScreenCenterTest, CentresOnTheDesktopFractionsKept) {
  struct Case {
    Size desktop, window;
    Point expected;
  };
  const Case cases[] = {
      {{1024, 768}, {400, 200}, {312, 284}},
      {{800, 600}, {800, 600}, {0, 0}},
      {{800, 600}, {401, 201}, {199.5, 199.5}},
      {{1600, 1200}, {500, 500}, {550, 350}},
      {{640, 480}, {800, 600}, {-80, -60}},
  };
  for (const Case& c : cases) {
    FixDesktopSize(c.desktop);
    auto dlg = std::make_shared<XbpDialog>(nullptr, nullptr, Point{5, 5}, c.window);
    dlg->create();
    EXPECT_EQ(ScreenCenter(*dlg, false), c.expected);
    EXPECT_EQ(dlg->currentPos(), (Point{5, 5}));  // not moved without lSet
    EXPECT_EQ(ScreenCenter(*dlg, true), c.expected);
    EXPECT_EQ(dlg->currentPos(), c.expected);
    dlg->destroy();
  }
}

TEST_F(ScreenCenterTest, AControlIsCentredInItsParentsDrawingArea) {
  auto dlg = std::make_shared<XbpDialog>(nullptr, nullptr, Point{0, 0}, Size{406, 325});
  dlg->create();  // drawing area 400 x 300
  auto button = std::make_shared<XbpPushButton>(dlg->drawingArea(), nullptr, Point{0, 0}, Size{100, 50});
  button->create();
  // (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
  EXPECT_EQ(ScreenCenter(*button, true), (Point{150, 125}));
  // In Qt's top-left terms the top is 300 - 125 - 50 = 125, the same value, because the control
  // sits in the middle.
  EXPECT_EQ(button->widget()->geometry(), QRect(150, 125, 100, 50));
  dlg->destroy();
}

}  // namespace
}  // namespace kalvento::rt::ui
