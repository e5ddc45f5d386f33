/*
 * Checks how the runtime's lower-left positions map to Qt's top-left rectangles, and how window
 * metrics decide the size of a dialog's drawing area. Most tests fix the metrics and the desktop
 * size so that the expected pixels do not depend on the platform style, and reset the metrics in
 * TearDown. The cases cover outer size and position, control placement inside the drawing area,
 * inner windows with and without frame or title bar, owner-following windows, resize callbacks
 * from the queue, and reading metrics back through StyleWindowMetrics, CurrentWindowMetrics and
 * SystemMetric.
 */
#include "runtime/ui/geometry.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyle>

#include "runtime/ui/window_metrics.h"
#include "runtime/ui/xbp_push_button.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

using testing::UiTest;

TEST(GeometryTest, LowerLeftPositionsBecomeTopLeftRectangles) {
  // Qt's top is the height minus the bottom and the rectangle's height: 600 - 40 - 530 = 30.
  EXPECT_EQ(ToQtRect(Point{10, 40}, Size{380, 530}, 600), QRect(10, 30, 380, 530));
  EXPECT_EQ(ToQtRect(Point{0, 0}, Size{100, 20}, 600), QRect(0, 580, 100, 20));
  // Fractions are dropped: 312.5 becomes 312, and 768 - 284.5 - 200 = 283.5 becomes 283.
  EXPECT_EQ(ToQtRect(Point{312.5, 284.5}, Size{400, 200}, 768), QRect(312, 283, 400, 200));
  EXPECT_EQ(FromQtRect(QRect(10, 30, 380, 530), 600), (Point{10, 40}));
}

// With fixed metrics: a 19-pixel caption and menu bar, a 3-pixel frame.
class WindowGeometryTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    FixWindowMetrics(WindowMetrics{19, 19, 3, 3});
  }
  void TearDown() override {
    FixWindowMetrics(std::nullopt);
    UiTest::TearDown();
  }
};

TEST_F(WindowGeometryTest, ADialogKeepsItsOuterSizeAndItsControlsSitFromTheLowerLeft) {
  FixDesktopSize(Size{1024, 768});
  auto dlg = std::make_shared<XbpDialog>(nullptr, nullptr, Point{312, 284}, Size{400, 200});
  dlg->create();
  EXPECT_EQ(dlg->currentSize(), (Size{400, 200}));
  EXPECT_EQ(dlg->currentPos(), (Point{312, 284}));
  EXPECT_EQ(dlg->widget()->pos(), QPoint(312, 768 - 284 - 200));
  Size area = dlg->drawingArea()->currentSize();
  // The drawing area loses the frame on each side and the caption: 400 - 2*3 = 394 and 200 - 19 -
  // 2*3 = 175.
  EXPECT_EQ(area, (Size{394, 175}));

  auto button =
      std::make_shared<XbpPushButton>(dlg->drawingArea(), nullptr, Point{30, 12}, Size{72, 24});
  button->create();
  // Controls also count from the lower left, but against the drawing area's height instead of the
  // desktop's.
  EXPECT_EQ(button->widget()->geometry(),
            QRect(30, static_cast<int>(area.height) - 12 - 24, 72, 24));
  EXPECT_EQ(button->setParent(), dlg->drawingArea());
  EXPECT_EQ(dlg->drawingArea()->childList().size(), 1u);
  dlg->destroy();
  // Destroying a dialog also returns its controls to kStatusInit.
  EXPECT_EQ(dlg->status(), kStatusInit);
  EXPECT_EQ(button->status(), kStatusInit);
}

TEST_F(WindowGeometryTest, AnInnerWindowGivesItsInsideToTheDrawingAreaUnlessItHasAFrame) {
  auto outer = MakeDialog();
  struct Case {
    int border;
    bool titleBar;
    QRect area;
  };
  // A title bar takes 19 pixels from the top, and a border takes 3 from each side: with both, 100
  // - 3 - 3 - 19 = 75.
  const Case cases[] = {
      {0, false, QRect(0, 0, 200, 100)},
      {0, true, QRect(0, 19, 200, 81)},
      {1, false, QRect(3, 3, 194, 94)},
      {1, true, QRect(3, 22, 194, 75)},
  };
  for (const Case& c : cases) {
    // The trace shows border * 10 + titleBar, so 11 means border 1 with a title bar.
    SCOPED_TRACE(c.border * 10 + c.titleBar);
    auto inner =
        std::make_shared<XbpDialog>(outer->drawingArea(), nullptr, Point{10, 10}, Size{200, 100});
    inner->border = c.border;
    inner->titleBar = c.titleBar;
    inner->create();
    EXPECT_EQ(inner->drawingArea()->widget()->geometry(), c.area);
    inner->destroy();
  }
  outer->destroy();
}

TEST_F(WindowGeometryTest, ATopLevelWindowWithoutTitleBarGivesItsWholeSizeToTheDrawingArea) {
  // Such a window is shown without any frame, whatever its border style.
  for (int border : {0, 1, 10}) {
    SCOPED_TRACE(border);
    auto strip = std::make_shared<XbpDialog>(nullptr, nullptr, Point{103, 593}, Size{794, 19});
    strip->titleBar = false;
    strip->border = border;
    strip->create();
    // With the 600-pixel desktop height used here, 600 - 593 - 19 gives -12, a window partly above
    // the top edge.
    EXPECT_EQ(strip->widget()->geometry(), QRect(103, 600 - 593 - 19, 794, 19));
    EXPECT_EQ(strip->drawingArea()->widget()->geometry(), QRect(0, 0, 794, 19));
    EXPECT_EQ(strip->currentSize(), (Size{794, 19}));
    strip->destroy();
  }
}

TEST_F(WindowGeometryTest, AWindowMovesWithItsOwnerWhenAskedTo) {
  auto owner = std::make_shared<XbpDialog>(nullptr, nullptr, Point{100, 50}, Size{400, 300});
  owner->create();
  auto follower = std::make_shared<XbpDialog>(nullptr, owner, Point{120, 60}, Size{100, 19});
  follower->movewithOwner = true;
  follower->titleBar = false;
  follower->create();
  auto stayer = std::make_shared<XbpDialog>(nullptr, owner, Point{10, 10}, Size{100, 19});
  stayer->create();

  // The owner moves from {100, 50} to {150, 80}. The follower moves by the same {+50, +30}, from
  // {120, 60} to {170, 90}, while the stayer keeps its position.
  owner->widget()->move(150, 600 - 80 - 300);  // the user drags the window
  EXPECT_EQ(owner->currentPos(), (Point{150, 80}));
  EXPECT_EQ(follower->currentPos(), (Point{170, 90}));
  EXPECT_EQ(stayer->currentPos(), (Point{10, 10}));
  follower->destroy();
  stayer->destroy();
  owner->destroy();
}

TEST_F(WindowGeometryTest, AResizeByTheWindowSystemReachesTheCallbackThroughTheQueue) {
  auto dlg = MakeDialog();
  std::vector<Value> seen;
  dlg->resizeCallback = CodeBlock([&](const Args& a) {
    seen = {a[0], a[1]};
    return Value();
  });
  dlg->widget()->resize(500, 400);  // the drawing area's new size
  // The resize only queues an event, so the callback has not run yet.
  EXPECT_TRUE(seen.empty());
  RunQueue();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].array(), (Array{Value(400), Value(300)}));
  // The callback gets the previous outer size and then the new outer size, which is derived from
  // the area: 500 + 2*3 = 506 and 400 + 19 + 2*3 = 425.
  EXPECT_EQ(seen[1].array(), (Array{Value(506), Value(425)}));
  EXPECT_EQ(dlg->currentSize(), (Size{506, 425}));
  EXPECT_EQ(dlg->drawingArea()->currentSize(), (Size{500, 400}));
  dlg->destroy();
}

TEST_F(UiTest, WindowMetricsComeFromTheStyleOnAWindowSystemAndAreStandardHeadless) {
  QStyle* style = QApplication::style();
  QMenuBar bar;
  bar.addMenu("Datei");
  // The bar with one menu gives a menu height to compare with what StyleWindowMetrics reports.
  WindowMetrics fromStyle = StyleWindowMetrics();
  EXPECT_EQ(fromStyle.caption, style->pixelMetric(QStyle::PM_TitleBarHeight));
  EXPECT_EQ(fromStyle.frameWidth, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
  EXPECT_EQ(fromStyle.frameHeight, style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
  EXPECT_EQ(fromStyle.menu, bar.sizeHint().height());
  // The offscreen platform draws no frames: the standard numbers stand.
  EXPECT_EQ(CurrentWindowMetrics(), (WindowMetrics{19, 19, 3, 3}));
  // Fixed metrics decide a dialog's drawing area.
  FixWindowMetrics(WindowMetrics{24, 20, 4, 5});
  // SystemMetric(4) answers the fixed caption height and SystemMetric(15) the fixed menu height.
  EXPECT_EQ(SystemMetric(4), 24);
  EXPECT_EQ(SystemMetric(15), 20);
  auto dlg = std::make_shared<XbpDialog>(nullptr, nullptr, Point{0, 0}, Size{400, 300});
  dlg->create();
  // 400 - 2*4 = 392 and 300 - 24 - 2*5 = 266; the menu's 20 is not taken off.
  EXPECT_EQ(dlg->drawingArea()->currentSize(), (Size{392, 266}));
  dlg->destroy();
  FixWindowMetrics(std::nullopt);
}

TEST_F(WindowGeometryTest, TheDesktopAnswersItsFixedSizeAndSystemMetrics) {
  FixDesktopSize(Size{1600, 1200});
  EXPECT_EQ(AppDesktop()->currentSize(), (Size{1600, 1200}));
  // Metrics 0 and 1 answer the fixed desktop width and height.
  EXPECT_EQ(SystemMetric(0), 1600);
  EXPECT_EQ(SystemMetric(1), 1200);
  EXPECT_EQ(SystemMetric(4), 19);
  EXPECT_EQ(SystemMetric(7), 3);
  EXPECT_EQ(SystemMetric(8), 3);
  EXPECT_EQ(SystemMetric(15), 19);
  EXPECT_EQ(SystemMetric(5), 0);
  auto dlg = MakeDialog();
  // A dialog built without a parent has the desktop as its parent.
  EXPECT_EQ(dlg->setParent(), AppDesktop());
  dlg->destroy();
}

}  // namespace
}  // namespace kalvento::rt::ui
