// Tab pages of one parent: where their tabs stand, which page is in front,
// and what a click on a tab does; measured on the real widgets.
#include <QAccessible>
#include <QFontMetrics>
#include <QTest>

#include "runtime/ui/xbp_push_button.h"
#include "runtime/ui/xbp_tab_page.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

using testing::UiTest;

class TabPagesTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dlg = MakeDialog();
    area = dlg->drawingArea()->widget();
  }
  void TearDown() override {
    dlg->destroy();
    UiTest::TearDown();
  }

  // A page of 360 x 200 at {10, 10} with a 20-pixel tab from `pre` per cent
  // of the width to `post` per cent before its right edge.
  std::shared_ptr<XbpTabPage> Page(const char* caption, double pre, double post) {
    auto page = std::make_shared<XbpTabPage>(dlg->drawingArea(), nullptr, Point{10, 10}, Size{360, 200});
    page->setCaption(Value(caption));
    page->preOffset = pre;
    page->postOffset = post;
    page->tabHeight = 20;
    page->create();
    return page;
  }

  // The part that owns the widget at `pos` of the dialog's drawing area.
  std::shared_ptr<XbpPart> PartAt(QPoint pos) const {
    QWidget* w = area->childAt(pos);
    return w ? PartOfWidget(w) : nullptr;
  }

  void ClickAt(QPoint pos) {
    QWidget* w = area->childAt(pos);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(area, pos));
    RunQueue();
  }

  std::shared_ptr<XbpDialog> dlg;
  QWidget* area = nullptr;
};

TEST_F(TabPagesTest, ThreePagesShowThreeTabsSideBySideAndAClickBringsItsPageForward) {
  struct Case {
    const char* caption;
    double pre, post;
    int left, right;  // the tab's expected span on the page, in pixels
  };
  const Case cases[] = {{"~Anschrift", 0, 67, 0, 119},
                        {"~Kontakt", 33, 34, 119, 238},
                        {"~Bank", 66, 0, 238, 360}};
  std::vector<std::shared_ptr<XbpTabPage>> pages;
  std::vector<std::shared_ptr<XbpPushButton>> buttons;
  for (const Case& c : cases) {
    pages.push_back(Page(c.caption, c.pre, c.post));
    buttons.push_back(std::make_shared<XbpPushButton>(pages.back(), nullptr, Point{20, 20}, Size{80, 24}));
    buttons.back()->create();
  }
  const int top = area->height() - 10 - 200;  // the pages' top edge in the area
  const QPoint body(10 + 180, top + 100);

  // The first page is in front; every tab shows at its own place.
  EXPECT_FALSE(pages[0]->minimized());
  EXPECT_TRUE(pages[1]->minimized());
  EXPECT_TRUE(pages[2]->minimized());
  EXPECT_EQ(PartAt(body), pages[0]);
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(cases[i].caption);
    EXPECT_EQ(PartAt(QPoint(10 + cases[i].left + 2, top + 10)), pages[i]);
    EXPECT_EQ(PartAt(QPoint(10 + cases[i].right - 3, top + 10)), pages[i]);
    EXPECT_EQ(PartAt(QPoint(10 + (cases[i].left + cases[i].right) / 2, top + 19)), pages[i]);
  }
  // Below the band the front page covers the others.
  EXPECT_NE(PartAt(QPoint(10 + 300, top + 21)), pages[2]);

  for (size_t i : {2u, 1u, 0u, 1u}) {
    SCOPED_TRACE(cases[i].caption);
    ClickAt(QPoint(10 + (cases[i].left + cases[i].right) / 2, top + 10));
    for (size_t j = 0; j < pages.size(); ++j) {
      EXPECT_EQ(pages[j]->minimized(), j != i) << j;
      // Only the front page's controls show.
      EXPECT_EQ(buttons[j]->IsVisible(), j == i) << j;
    }
    EXPECT_EQ(PartAt(body), pages[i]);
    EXPECT_EQ(PartAt(QPoint(10 + 25, area->height() - 10 - 20 - 12)), buttons[i]);
  }
}

TEST_F(TabPagesTest, TheDefaultTabTakesTheLeftFifthAndTheCaptionUnderlinesItsShortcutLetter) {
  auto marked = std::make_shared<XbpTabPage>(dlg->drawingArea(), nullptr, Point{10, 10}, Size{360, 200});
  marked->setCaption(Value("~Kontakt"));
  marked->create();
  const int top = area->height() - 10 - 200;
  EXPECT_EQ(PartAt(QPoint(10 + 2, top + 7)), marked);
  EXPECT_EQ(PartAt(QPoint(10 + 70, top + 7)), marked);
  EXPECT_NE(PartAt(QPoint(10 + 75, top + 7)), marked);  // beyond 20 % of 360

  // Tabs high enough for the caption in the page's own font.
  marked->tabHeight = 22;
  marked->configure();
  auto plain = std::make_shared<XbpTabPage>(dlg->drawingArea(), nullptr, Point{10, 10}, Size{360, 200});
  plain->setCaption(Value("Kontakt"));
  plain->tabHeight = 22;
  plain->create();
  // Each drawn in front, as a tab behind looks different.
  QImage a = marked->widget()->grab(QRect(0, 0, 72, 22)).toImage();
  plain->maximize();
  QImage b = plain->widget()->grab(QRect(0, 0, 72, 22)).toImage();
  // Dark pixels of a picture from row `from` down.
  auto inkFrom = [](const QImage& image, int from) {
    QRect ink;
    for (int y = from; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
      }
    }
    return ink;
  };
  // Below the unmarked caption's lowest ink the marked one has its line.
  QFontMetrics fm(marked->widget()->font());
  QRect text = inkFrom(b, 0);
  ASSERT_FALSE(text.isEmpty());
  QRect line = inkFrom(a, text.bottom() + 1);
  ASSERT_FALSE(line.isEmpty());
  EXPECT_LE(line.height(), 2);
  EXPECT_NEAR(line.width(), fm.horizontalAdvance('K'), 2);
  EXPECT_LT(line.left(), 72 / 2 - fm.horizontalAdvance("Kontakt") / 2 + 3);  // under the first letter
}

TEST_F(TabPagesTest, EachTabReadsAsAPageTabWithItsCaptionAndPlaceAndPressingItBringsItsPageForward) {
  struct Case {
    const char* caption;
    double pre, post;
    const char* name;
    int left, right;  // the tab's span on the page
  };
  const Case cases[] = {
      {"~Anschrift", 0, 80, "Anschrift", 0, 72},
      {"~Kontakt", 20, 60, "Kontakt", 72, 144},
      {"Soll & ~Haben", 40, 40, "Soll & Haben", 144, 216},
  };
  std::vector<std::shared_ptr<XbpTabPage>> pages;
  for (const Case& c : cases) pages.push_back(Page(c.caption, c.pre, c.post));
  // The page tab among the accessible children of a page.
  auto tabOf = [](const XbpTabPage& page) -> QAccessibleInterface* {
    QAccessibleInterface* p = QAccessible::queryAccessibleInterface(page.widget());
    for (int i = 0; p && i < p->childCount(); ++i) {
      if (p->child(i)->role() == QAccessible::PageTab) return p->child(i);
    }
    return nullptr;
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    const Case& c = cases[i];
    QAccessibleInterface* tab = tabOf(*pages[i]);
    ASSERT_NE(tab, nullptr) << c.caption;
    EXPECT_EQ(tab->text(QAccessible::Name), QString::fromUtf8(c.name));
    QPoint origin = pages[i]->widget()->mapToGlobal(QPoint(c.left, 0));
    EXPECT_EQ(tab->rect(), QRect(origin, QSize(c.right - c.left, 20))) << c.caption;
    EXPECT_EQ(tab->state().selected, i == 0) << c.caption;
    ASSERT_NE(tab->actionInterface(), nullptr);
  }
  for (size_t i : {2u, 1u, 0u}) {
    tabOf(*pages[i])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    RunQueue();
    for (size_t j = 0; j < pages.size(); ++j) {
      EXPECT_EQ(pages[j]->minimized(), j != i) << "pressed " << i << ", page " << j;
      EXPECT_EQ(tabOf(*pages[j])->state().selected, j == i);
    }
  }
}

TEST_F(TabPagesTest, TheFrontTabJoinsItsPageWithoutCoveringThePageBelowTheFrameLine) {
  auto front = Page("~Anschrift", 0, 80);
  auto behind = Page("~Kontakt", 20, 60);
  QImage picture = front->widget()->grab().toImage();
  // Below the tab band and the frame's line the page is one colour: under the
  // front tab as beside it.
  for (int y : {20 + 4, 20 + 8, 20 + 16}) {
    EXPECT_EQ(picture.pixel(36, y), picture.pixel(250, y)) << "row " << y;
  }
}

TEST_F(TabPagesTest, FocusOnAControlOfAPageBehindBringsThatPageForward) {
  auto front = Page("~Anschrift", 0, 50);
  auto behind = Page("~Kontakt", 50, 0);
  auto button = std::make_shared<XbpPushButton>(behind, nullptr, Point{20, 20}, Size{80, 24});
  button->create();
  ASSERT_TRUE(behind->minimized());
  SetAppFocus(button);
  EXPECT_FALSE(behind->minimized());
  EXPECT_TRUE(front->minimized());
  EXPECT_TRUE(button->IsVisible());
}

}  // namespace
}  // namespace kalvento::rt::ui
