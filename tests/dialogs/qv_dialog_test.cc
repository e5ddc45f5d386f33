// QVDialog's life cycle: the font and geometry chosen by init, the binding
// made by create and configure, destroy, and the window metrics.
#include <thread>

#include "runtime/db/work_areas.h"
#include "tests/dialogs/dialog_test_support.h"

namespace kalvento::dialogs::testing {
namespace {

// Count of clients registered for notifications on the given work area of this thread.
size_t Clients(int area) { return db::WorkAreas::ForThread().area(area)->notifications().size(); }

// Value of the first font entry among the parameters, or nil if there is none.
Value FontOf(const PresParams& params) {
  for (const auto& [code, value] : params) {
    if (code == ui::kPPFont) return value;
  }
  return Value();
}

// With no usable cBfont the font follows desktop width: the cases give 12 at 1201 and above, 10 at
// 1024 and 1200, 8 at 800 and 1000, and 7 at 750 and 640. A cBfont whose leading number is above 5
// is taken with trailing blanks cut. "5.Courier", "Arial" and an empty text fall back to the width
// rule.
TEST_F(DialogTest, InitChoosesTheFontByDesktopWidthUnlessCBfontStartsAboveFive) {
  struct Case {
    double width;
    std::optional<std::string> cBfont;
    std::string font;
  };
  const Case cases[] = {
      {1280, std::nullopt, "12.Arial"},
      {1201, std::nullopt, "12.Arial"},
      {1200, std::nullopt, "10.Arial"},
      {1024, std::nullopt, "10.Arial"},
      {1000, std::nullopt, "8.Arial"},
      {800, std::nullopt, "8.Arial"},
      {750, std::nullopt, "7.Arial"},
      {640, std::nullopt, "7.Arial"},
      {640, "10.Times New Roman   ", "10.Times New Roman"},
      {1600, "6.Courier", "6.Courier"},
      {1600, "5.Courier", "12.Arial"},
      {1024, "Arial", "10.Arial"},
      {1024, "", "10.Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.cBfont.value_or("NIL"));
    ui::FixDesktopSize(Size{c.width, 600});
    settings_.cBfont = c.cBfont;
    // Cleared so that each case shows init writing the chosen font into the settings.
    settings_.cFont.clear();
    auto dlg = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300});
    EXPECT_EQ(settings_.cFont, c.font);
    ASSERT_EQ(dlg->presParams().size(), 1u);  // exactly {15, font}
    EXPECT_EQ(FontOf(dlg->presParams()), Value(c.font));
    EXPECT_TRUE(dlg->cFont.isNil());  // the member is the using code's
  }
}

TEST_F(DialogTest, InitWithoutDeclaredSettingsIsTheUndeclaredVariableError) {
  // Made directly instead of through New, so init runs only on the worker thread below.
  std::shared_ptr<QVDialog> dlg = std::make_shared<QVDialog>();
  std::thread([&] {  // a thread on which no using code declared the settings
    try {
      dlg->init(ui::AppDesktop(), nullptr, Point{0, 0}, Size{400, 300});
      ADD_FAILURE() << "init read undeclared settings";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.description(), "undeclared variable");
    }
  })
      .join();
}

// Without a position the size becomes 100 x 100 whatever was asked, centred in the parent: (801 -
// 100) / 2 = 350.5 and (600 - 100) / 2 = 250. Without a size the size is 0 x 0 and the position is
// kept.
TEST_F(DialogTest, InitCentresA100By100WindowWhenNoPositionIsGiven) {
  auto parent = std::make_shared<ui::XbpDialog>(nullptr, nullptr, Point{0, 0}, Size{801, 600});
  auto centred = QVDialog::New(parent, nullptr, std::nullopt, Size{500, 400});
  EXPECT_EQ(centred->currentSize(), (Size{100, 100}));
  EXPECT_EQ(centred->currentPos(), (Point{350.5, 250}));
  EXPECT_EQ(centred->setParent(), parent);

  auto placed = QVDialog::New(parent, nullptr, Point{20, 30}, std::nullopt);
  EXPECT_EQ(placed->currentPos(), (Point{20, 30}));
  EXPECT_EQ(placed->currentSize(), (Size{0, 0}));

  // Without a parent the application window is the parent (the desktop here).
  auto onDesktop = QVDialog::New();
  EXPECT_EQ(onDesktop->setParent(), ui::AppDesktop());
  EXPECT_EQ(onDesktop->currentPos(), (Point{350, 250}));
}

TEST_F(DialogTest, InitExtendsTheCallersPresentationArrayUnlessItIsEmpty) {
  // Code 4 stays first and the font entry, code 15, is appended. An empty array is left empty
  // while the dialog still carries its own font entry.
  PresParams given = {{4, Value(255)}};
  QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300}, &given);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[1].first, 15);
  EXPECT_EQ(given[1].second, Value("8.Arial"));

  PresParams empty;
  auto dlg = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300}, &empty);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(dlg->presParams().size(), 1u);
}

// Among the values checked, series "F" differs only in border 0 and a system menu. Before create
// there is no area, no append mode and no title-bar height, and the default newTitle answers the
// empty title.
TEST_F(DialogTest, InitSetsTheWindowSettingsAndKeepsBorderAndSystemMenuForSeriesF) {
  auto plain = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300});
  EXPECT_TRUE(plain->taskList);
  EXPECT_EQ(plain->minSize, (Size{400, 300}));
  EXPECT_FALSE(plain->movewithOwner);
  EXPECT_TRUE(plain->minButton);
  EXPECT_TRUE(plain->maxButton);
  EXPECT_EQ(plain->border, 10);
  EXPECT_FALSE(plain->sysMenu);

  settings_.cSerieBM = "F";
  auto seriesF = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300});
  EXPECT_EQ(seriesF->border, 0);
  EXPECT_TRUE(seriesF->sysMenu);

  EXPECT_EQ(plain->area(), 0);
  EXPECT_FALSE(plain->appendMode());
  EXPECT_FALSE(plain->nHeightTitlebar.has_value());
  EXPECT_EQ(plain->newTitle({ui::ValueOfPart(plain)}), Value(""));
}

// The tests that bind a dialog to a work area, on either store.
class LifeCycleTest : public BothStoresDialogTest {};

// Created at end of file, the dialog starts in append mode and stores itself as the thread
// object's cargo, which TearDown clears. It also copies four metrics from XbpGetSystemMetrics.
TEST_P(LifeCycleTest, CreateBindsToTheCurrentAreaAndReadsMetricsAndThreadCargo) {
  db::DbGoto(Value(4));  // end of file
  auto dlg = MakeDialog();
  EXPECT_EQ(dlg->status(), ui::kStatusCreate);
  EXPECT_EQ(dlg->area(), 1);
  EXPECT_TRUE(dlg->appendMode());
  EXPECT_EQ(ui::ThreadObject()->cargo, ui::ValueOfPart(dlg));
  EXPECT_EQ(dlg->nHeightTitlebar, XbpGetSystemMetrics(4));
  EXPECT_EQ(dlg->nHeightMenubar, XbpGetSystemMetrics(15));
  EXPECT_EQ(dlg->nWidthBorder, XbpGetSystemMetrics(7));
  EXPECT_EQ(dlg->nHeightBorder, XbpGetSystemMetrics(8));
  EXPECT_GT(*dlg->nHeightTitlebar, 0);

  // Registered: a move of the pointer loads the bound edit.
  auto sle = MakeEdit(*dlg, 1);
  dlg->addEditControl(sle);
  db::DbGoto(Value(2));
  EXPECT_EQ(Shown(*sle), Value("Brandt"));
}

// configure empties all three lists. With the same area current it keeps one registration on area
// 1; with area 2 current it moves the registration there and re-reads append mode from area 2's
// end of file.
TEST_P(LifeCycleTest, ConfigureEmptiesTheListsAndMovesTheRegistrationOnlyToAnotherArea) {
  auto dlg = MakeDialog();
  auto sle = MakeEdit(*dlg, 1);
  dlg->addEditControl(sle);
  dlg->addAppendControl(MakeEdit(*dlg, 2, 40));
  dlg->configure();
  EXPECT_TRUE(dlg->editControls().empty());
  EXPECT_TRUE(dlg->appendControls().empty());
  EXPECT_TRUE(dlg->keyControls().empty());
  EXPECT_EQ(dlg->area(), 1);
  EXPECT_EQ(Clients(1), 1u);

  // Area 2 with a second copy of the table: the dialog follows it.
  std::string copy = drive_->path("ZWEITE");
  // Copies area 1's table into the file ZWEITE for area 2.
  db::_DbExport(Value(copy));
  db::DbSelectArea(Value(2));
  db::DbUseArea(Value(false), {}, Value(copy), {}, Value(true));
  db::DbGoto(Value(4));
  dlg->configure();
  EXPECT_EQ(Clients(1), 0u);
  EXPECT_EQ(Clients(2), 1u);
  EXPECT_EQ(dlg->area(), 2);
  EXPECT_TRUE(dlg->appendMode());
  dlg->addEditControl(sle);
  db::DbGoto(Value(3));
  EXPECT_EQ(Shown(*sle), Value("Claasen"));  // told by area 2
  db::DbSelectArea(Value(1));
  // Only the edit is changed, so a reload from area 1 would show.
  sle->setData(Value("unverändert"));
  db::DbGoto(Value(1));
  EXPECT_EQ(Shown(*sle), Value("unverändert"));  // no longer told by area 1
}

// A dialog never created is returned unchanged by destroy. A created one loses its area, append
// mode and the edit and append lists, but keeps both key controls. Its custom newTitle is replaced
// by one that answers the title.
TEST_P(LifeCycleTest, DestroyUnbindsAndKeepsOnlyTheKeyControls) {
  auto never = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300});
  EXPECT_EQ(&never->destroy(), never.get());  // not created: nothing happens

  auto dlg = MakeDialog();
  EXPECT_EQ(Clients(1), 1u);
  auto edit = MakeEdit(*dlg, 1);
  auto extra = MakeEdit(*dlg, 2, 40);
  dlg->addEditControl(edit);
  dlg->addAppendControl(extra);
  dlg->newTitle = rt::CodeBlock([](const rt::Args&) { return Value("eigener Titel"); });
  dlg->destroy();
  EXPECT_EQ(dlg->status(), ui::kStatusInit);
  EXPECT_EQ(dlg->area(), 0);
  EXPECT_FALSE(dlg->appendMode());
  EXPECT_TRUE(dlg->editControls().empty());
  EXPECT_TRUE(dlg->appendControls().empty());
  EXPECT_EQ(dlg->keyControls().size(), 2u);
  dlg->setTitle("Kunden");
  EXPECT_EQ(dlg->newTitle({ui::ValueOfPart(dlg)}), Value("Kunden"));
  EXPECT_EQ(Clients(1), 0u);  // no longer told about moves
}

TEST_F(DialogTest, TheCloseBoxDestroysTheDialog) {
  auto dlg = MakeDialog();
  // A close event handled by the dialog destroys it, as a direct destroy call does.
  ui::PostAppEvent(ui::kEventClose, {}, {}, dlg);
  Value mp1, mp2;
  std::shared_ptr<XbpPart> to;
  int event = ui::AppEvent(mp1, mp2, to);
  ASSERT_EQ(event, ui::kEventClose);
  to->handleEvent(event, mp1, mp2);
  EXPECT_EQ(dlg->status(), ui::kStatusInit);
  EXPECT_EQ(dlg->area(), 0);
}

TEST_F(DialogTest, ResizeReadsTheMetricsAgainAndRunsTheResizeCallback) {
  auto dlg = MakeDialog();
  dlg->nHeightTitlebar.reset();
  dlg->nWidthBorder = 99;
  std::vector<Value> seen;
  dlg->resizeCallback = rt::CodeBlock([&seen](const rt::Args& a) {
    seen = a;
    return Value();
  });
  // resize restores the metrics the test spoilt and passes three arguments to resizeCallback, the
  // second holding the new size {500, 350}.
  dlg->resize(Size{400, 300}, Size{500, 350});
  EXPECT_EQ(dlg->nHeightTitlebar, XbpGetSystemMetrics(4));
  EXPECT_EQ(dlg->nWidthBorder, XbpGetSystemMetrics(7));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].array()[0], Value(500));
}

// Runs every LifeCycleTest on both stores, named by StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, LifeCycleTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::dialogs::testing
