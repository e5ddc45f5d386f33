// What a dialog class built on XbpDialog learns from the layer: that its
// window became the active one, system colours, and parts answering by name.
#include <QApplication>
#include <QPalette>

#include "runtime/methods.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/part_methods.h"
#include "runtime/ui/system_colours.h"
#include "runtime/ui/xbp_sle.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui::testing {
namespace {

// A dialog whose display-focus hook only counts its calls, so each test can see whether the layer
// delivered kEventSetDisplayFocus; the constructor flag decides whether it opts in through
// wantDisplayFocusEvents.
class CountingDialog : public XbpDialog {
 public:
  CountingDialog(Point pos, bool wantEvents) : XbpDialog(nullptr, nullptr, pos, Size{300, 200}) {
    if (wantEvents) wantDisplayFocusEvents();
  }
  XbpDialog& setDisplayFocus() override {
    ++focusCalls;
    return *this;
  }
  int focusCalls = 0;
};

using DialogHooksTest = UiTest;

TEST_F(DialogHooksTest, ActivatingTheWindowQueuesTheDisplayFocusEventForItsDialog) {
  auto first = std::make_shared<CountingDialog>(Point{10, 10}, true);
  auto second = std::make_shared<CountingDialog>(Point{400, 10}, true);
  auto plain = std::make_shared<CountingDialog>(Point{10, 300}, false);
  first->create();
  second->create();
  plain->create();
  // Window events caused by creating the three dialogs are drained and the queue is cleared first,
  // so only what activateWindow causes is counted.
  ProcessPendingWindowEvents();
  ClearAppEvents();
  first->widget()->activateWindow();
  ProcessPendingWindowEvents();
  // Activation only queues the event. The hook runs once RunQueue hands it on, and only for the
  // dialog whose window became active.
  RunQueue();
  EXPECT_EQ(first->focusCalls, 1);
  EXPECT_EQ(second->focusCalls, 0);
  plain->widget()->activateWindow();  // a dialog that did not ask gets no event
  ProcessPendingWindowEvents();
  EXPECT_EQ(PendingAppEvents(), 0u);
  plain->destroy();

  // Delivered by hand, the event calls the hook; a destroyed dialog ignores it.
  second->handleEvent(kEventSetDisplayFocus, {}, {});
  EXPECT_EQ(second->focusCalls, 1);
  second->destroy();
  // After destroy the same hand-delivered event leaves the count at 1.
  second->handleEvent(kEventSetDisplayFocus, {}, {});
  EXPECT_EQ(second->focusCalls, 1);
  first->destroy();
}

TEST_F(DialogHooksTest, SetColorBGTakesRgbValuesAndTheKnownSystemColours) {
  auto dlg = MakeDialog();
  auto area = dlg->drawingArea();
  auto background = [&] { return area->widget()->palette().color(QPalette::Window); };
  area->setColorBG(0x0000FF);  // 0xBBGGRR: red
  EXPECT_EQ(background(), QColor(255, 0, 0));
  // Negative values pick colours from the application palette: -24 gives the button colour and -47
  // the base colour, as the expected values show.
  area->setColorBG(-24);
  EXPECT_EQ(background(), QApplication::palette().color(QPalette::Button));
  area->setColorBG(-47);
  EXPECT_EQ(background(), QApplication::palette().color(QPalette::Base));
  QColor before = background();
  area->setColorBG(-3);  // unknown: unchanged
  EXPECT_EQ(background(), before);
  // A value that is neither RGB nor a known system colour has no SystemColour, so setColorBG
  // leaves the palette as it was.
  EXPECT_FALSE(SystemColour(-3).has_value());
  dlg->destroy();
}

TEST_F(DialogHooksTest, PartsAnswerTheirMethodsAndMembersByName) {
  // Part methods must be registered before Send and Assign can find any name.
  RegisterPartMethods();
  auto dlg = std::make_shared<XbpDialog>(nullptr, nullptr, Point{100, 100}, Size{400, 300});
  Value oDlg = ValueOfPart(dlg);
  // Members assigned by name before create reach the C++ fields, as the checks after create show.
  Assign(oDlg, "taskList", Value(true));
  Assign(oDlg, "MAXBUTTON", Value(false));
  EXPECT_EQ(Send(oDlg, "status"), Value(kStatusInit));
  // create answers the dialog value itself. Its third argument, the array {50, 60}, becomes the
  // position that currentPos reads back.
  EXPECT_EQ(Send(oDlg, "create", {Value(), Value(), Value(Array{Value(50), Value(60)})}), oDlg);
  EXPECT_EQ(Send(oDlg, "status"), Value(kStatusCreate));
  EXPECT_TRUE(dlg->taskList);
  EXPECT_FALSE(dlg->maxButton);
  EXPECT_EQ(Send(oDlg, "currentPos").array(), (Array{Value(50), Value(60)}));
  Send(oDlg, "setTitle", {Value("Kunden")});
  EXPECT_EQ(Send(oDlg, "getTitle"), Value("Kunden"));

  Value area = Send(oDlg, "drawingArea");
  // The SLE is built on the part behind the drawing-area value, so it appears in that area's
  // childList.
  auto sle = std::make_shared<XbpSLE>(PartOfValue(area), nullptr, Point{5, 5}, Size{100, 20});
  Value oSle = ValueOfPart(sle);
  Send(oSle, "create");
  Assign(oSle, "cargo", Value(7));
  EXPECT_EQ(Send(oSle, "cargo"), Value(7));
  Send(oSle, "setData", {Value("Kiel")});
  EXPECT_EQ(Send(oSle, "changed"), Value(false));
  EXPECT_EQ(Send(oSle, "isDerivedFrom", {Value("XbpSle")}), Value(true));
  EXPECT_EQ(Send(area, "childList").array(), (Array{oSle}));
  Send(oSle, "disable");
  EXPECT_EQ(Send(oSle, "isEnabled"), Value(false));
  // getTitle is not among an SLE's names, and sending an unknown name throws RuntimeError instead
  // of answering a value.
  EXPECT_THROW(Send(oSle, "getTitle"), RuntimeError);  // a dialog's method
  Send(oDlg, "destroy");
  // Destroying through Send puts the C++ part's status back to kStatusInit.
  EXPECT_EQ(dlg->status(), kStatusInit);
}

}  // namespace
}  // namespace kalvento::rt::ui::testing
