// AddLabel and AddIconBar: where the windows lie, with fixed window metrics
// (caption 19, menu bar 19, frame 3).
#include <QFontMetrics>
#include <thread>

#include "dialogs/window_scale.h"
#include "runtime/ui/system_colours.h"
#include "runtime/ui/window_metrics.h"
#include "runtime/ui/xbp_push_button.h"
#include "runtime/ui/xbp_static.h"
#include "tests/dialogs/dialog_test_support.h"

namespace kalvento::dialogs::testing {
namespace {

// Adds fixed window metrics and a 1280 x 1024 desktop to DialogTest, declares a WindowScale for
// the calls, and destroys the label and icon-bar windows it keeps before the base tear-down.
class LabelTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Caption 19, menu bar 19 and frame 3 make the expected positions computable by hand; TearDown
    // goes back to the real metrics.
    ui::FixWindowMetrics(ui::WindowMetrics{19, 19, 3, 3});
    ui::FixDesktopSize(Size{1280, 1024});
  }
  void TearDown() override {
    for (auto& w : strips_) w->destroy();
    ui::FixWindowMetrics(std::nullopt);
    DialogTest::TearDown();
  }
  std::shared_ptr<QVDialog> Dialog(Point pos) {
    auto dlg = QVDialog::New(nullptr, nullptr, pos, Size{800, 600});
    dlg->create();
    dialogs_.push_back(dlg);
    return dlg;
  }
  void Keep(const std::shared_ptr<ui::XbpDialog>& w) { strips_.push_back(w); }

  WindowScale scale_;
  WindowScaleScope scaleScope_{scale_};
  std::vector<std::shared_ptr<ui::XbpDialog>> strips_;
};

// The cases put the label's right edge 30 x nH left of the dialog's right edge, with width 100 x
// nH and height the unscaled caption height 19. At nH 1.6 the width is 160 and x is 800 - 48 - 160
// = 592. In every case y is 600 - 19 = 581, the title bar's row.
TEST_F(LabelTest, TheLabelCoversTheRightEndOfTheTitleBar) {
  struct Case {
    Point dialogAt;
    double nH;
    Point pos;
    Size size;
  };
  const Case cases[] = {
      {{0, 0}, 1, {670, 581}, {100, 19}},
      {{0, 0}, 1.6, {592, 581}, {160, 19}},
      {{100, 50}, 1, {770, 631}, {100, 19}},  // follows the dialog's position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialogAt.x) + " nH " + std::to_string(c.nH));
    scale_.nH = c.nH;
    auto dlg = Dialog(c.dialogAt);
    dlg->AddLabel("Kunde 4711");
    ASSERT_NE(dlg->oLabel, nullptr);
    Keep(dlg->oLabel);
    EXPECT_EQ(dlg->oLabel->currentPos(), c.pos);
    EXPECT_EQ(dlg->oLabel->currentSize(), c.size);
    EXPECT_EQ(dlg->oLabel->setOwner(), dlg);
    EXPECT_EQ(dlg->oLabel->setParent(), ui::AppDesktop());
    EXPECT_TRUE(dlg->oLabel->movewithOwner);
    EXPECT_FALSE(dlg->oLabel->titleBar);
    EXPECT_EQ(dlg->oLabel->border, 1);
    auto text = std::dynamic_pointer_cast<ui::XbpStatic>(ui::PartOfValue(dlg->oLabel->cargo));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->caption(), Value("Kunde 4711"));
    EXPECT_EQ(text->currentPos(), (Point{0, 0}));
    EXPECT_FALSE(text->autoSize);
    // The frameless window shows its text over its whole size, nothing cut.
    QWidget* area = dlg->oLabel->drawingArea()->widget();
    EXPECT_EQ(area->size(), QSize(int(c.size.width), int(c.size.height)));
    EXPECT_EQ(text->widget()->geometry(), area->rect());
  }
}

// For the dialog at {100, 50}, x is 100 plus the frame 3 and the width is 800 - 2 x 3 = 794. The
// bar's top sits at 650 - 19 - 19 = 612, below the caption and the menu bar. At nV 0.8 the height
// is 19 x 0.8 = 15.2 and y is 612 - 15.2 = 596.8, while at nV 1.5 the cases expect the height to
// stay 19.
TEST_F(LabelTest, TheIconBarLiesBelowTheMenuBarAcrossTheInnerWidth) {
  struct Case {
    double nV;
    Point pos;
    Size size;
  };
  const Case cases[] = {
      {1, {103, 593}, {794, 19}},
      {0.8, {103, 596.8}, {794, 15.2}},
      {1.5, {103, 593}, {794, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nV);
    scale_.nV = c.nV;
    auto dlg = Dialog(Point{100, 50});
    dlg->AddIconBar();
    ASSERT_NE(dlg->oIconBar, nullptr);
    Keep(dlg->oIconBar);
    Point pos = dlg->oIconBar->currentPos();
    Size size = dlg->oIconBar->currentSize();
    EXPECT_NEAR(pos.x, c.pos.x, 1e-9);
    EXPECT_NEAR(pos.y, c.pos.y, 1e-9);
    EXPECT_NEAR(size.width, c.size.width, 1e-9);
    EXPECT_NEAR(size.height, c.size.height, 1e-9);
    EXPECT_EQ(dlg->oIconBar->setOwner(), dlg);
    EXPECT_FALSE(dlg->oIconBar->titleBar);
    EXPECT_FALSE(dlg->oIconBar->minButton);
    EXPECT_FALSE(dlg->oIconBar->maxButton);
    QWidget* area = dlg->oIconBar->drawingArea()->widget();
    EXPECT_EQ(area->palette().color(QPalette::Window), *ui::SystemColour(-24));
  }
}

TEST_F(LabelTest, TheIconBarsButtonsShowTheirCaptionsWholeAtEveryDesktopSize) {
  ui::FixWindowMetrics(std::nullopt);  // the standard numbers of a headless run
  for (Size desktop : {Size{800, 600}, Size{1024, 768}, Size{1600, 1200}}) {
    SCOPED_TRACE(desktop.width);
    ui::FixDesktopSize(desktop);
    // The scale follows the desktop, 2 x 2 at 1600 x 1200, yet the strip's area is expected to
    // stay 794 x 19 in every case.
    scale_ = WindowScale{desktop.width / 800, desktop.height / 600};
    auto dlg = Dialog(Point{100, 50});
    dlg->AddIconBar();
    Keep(dlg->oIconBar);
    auto area = dlg->oIconBar->drawingArea();
    EXPECT_EQ(area->currentSize(), (Size{794, 19}));
    // A button as high as the strip, as using code fills it.
    auto button = std::make_shared<ui::XbpPushButton>(area, nullptr, Point{2, 0},
                                                      Size{80, area->currentSize().height});
    // The literal is split so that the hex escape ends before "ck".
    button->setCaption(Value("< ~Zur\xFC" "ck"));
    button->create();
    // A height of at least the font's line height plus 4 means the caption is not cut at the
    // strip's height.
    EXPECT_GE(button->widget()->height(), QFontMetrics(button->widget()->font()).height() + 4);
  }
}

TEST_F(LabelTest, ASecondCallMakesANewWindowAndTheLabelMovesWithItsDialog) {
  auto dlg = Dialog(Point{0, 0});
  dlg->AddLabel("eins");
  auto first = dlg->oLabel;
  dlg->AddLabel("zwei");
  Keep(first);
  Keep(dlg->oLabel);
  EXPECT_NE(first, dlg->oLabel);
  EXPECT_EQ(first->status(), ui::kStatusCreate);  // the first stays on screen
  // windowMoved is given the window's top edge counted from the desktop's top. A 600-high window
  // with its bottom at 30 on a 1024-high desktop has its top at 1024 - 600 - 30 = 394. The label
  // then follows to 40 + 670 = 710 and 30 + 581 = 611.
  dlg->windowMoved(40, 1024 - 600 - 30);          // the window system moved it to {40, 30}
  EXPECT_EQ(dlg->oLabel->currentPos(), (Point{710, 611}));
}

TEST_F(LabelTest, WithoutCreateOrWithoutDeclaredScaleItIsARuntimeError) {
  auto prepared = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{800, 600});
  EXPECT_THROW(prepared->AddLabel("x"), rt::RuntimeError);
  EXPECT_THROW(prepared->AddIconBar(), rt::RuntimeError);
  auto dlg = Dialog(Point{0, 0});
  // The scale scope declared by the fixture is not seen on a new thread, so the call fails as an
  // undeclared variable.
  std::thread([&] {
    try {
      dlg->AddLabel("x");
      ADD_FAILURE();
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.description(), "undeclared variable");
    }
  }).join();
}

}  // namespace
}  // namespace kalvento::dialogs::testing
