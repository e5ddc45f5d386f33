// QVDialog and SCManager made by class name and driven by method names, and
// the dialog restoring its work area and focus when it becomes active.
#include "runtime/methods.h"
#include "runtime/routines.h"
#include "runtime/ui/xbp_push_button.h"
#include "tests/dialogs/dialog_test_support.h"

namespace kalvento::dialogs::testing {
namespace {

// A two-element array, the form in which position and size are passed by name.
Value Pair(double a, double b) { return Value(rt::Array{Value(a), Value(b)}); }

TEST_F(DialogTest, AQVDialogMadeByClassNameAnswersItsMethodsAndMembersByName) {
  RegisterDialogRoutines();
  Value cls = rt::CallRoutine("qvdialog");
  Value pp(rt::Array{Value(rt::Array{Value(4), Value(255)})});
  // new takes parent, owner, position, size and the presentation array. The caller's array gains
  // the font entry, "8.Arial" for the fixture's 800-wide desktop.
  Value oDlg = rt::Send(cls, "new", {Value(), Value(), Pair(10, 20), Pair(400, 300), pp});
  EXPECT_EQ(oDlg.object()->className(), "QVDialog");
  ASSERT_EQ(pp.array().size(), 2u);  // the caller's array got the font
  EXPECT_EQ(pp.array()[1].array()[1], Value("8.Arial"));
  // Before create the dialog has no area (0) and no title-bar height (nil). create returns the
  // dialog itself, binds it to the current area 1 and reads the metrics.
  EXPECT_EQ(rt::Send(oDlg, "area"), Value(0));
  EXPECT_EQ(rt::Send(oDlg, "nHeightTitlebar"), Value());

  EXPECT_EQ(rt::Send(oDlg, "create"), oDlg);
  auto dlg = std::static_pointer_cast<QVDialog>(ui::PartOfValue(oDlg));
  dialogs_.push_back(dlg);
  EXPECT_EQ(rt::Send(oDlg, "area"), Value(1));
  EXPECT_EQ(rt::Send(oDlg, "nHeightTitlebar"), rt::CallRoutine("XbpGetSystemMetrics", {Value(4)}));
  EXPECT_THROW(rt::Assign(oDlg, "area", Value(3)), rt::RuntimeError);  // read-only

  // Controls made by the using code, bound through the dialog's methods.
  Value area = rt::Send(oDlg, "drawingArea");
  auto sle = MakeEdit(*dlg, 1);
  rt::Send(oDlg, "addEditControl", {ui::ValueOfPart(sle)});
  // newTitle is called with the dialog as its first argument, so moving to record 3 both loads the
  // edit and sets the title "Satz 3".
  rt::Assign(oDlg, "newTitle", Value(rt::CodeBlock([](const rt::Args& a) {
               return rt::Send(a[0], "setTitle",
                               {Value("Satz " + std::to_string(int(db::RecNo())))});
             })));
  db::DbGoto(Value(3));
  EXPECT_EQ(Shown(*sle), Value("Claasen"));
  EXPECT_EQ(rt::Send(oDlg, "getTitle"), Value("Satz 3"));
  EXPECT_EQ(rt::Send(oDlg, "validateAll"), Value(true));
  EXPECT_EQ(rt::Send(oDlg, "writeData"), Value(true));

  // The shortcut manager's methods through the dialog.
  auto button = std::make_shared<ui::XbpPushButton>(ui::PartOfValue(area), nullptr, Point{10, 60},
                                                    Size{80, 24});
  button->setCaption(Value("~Speichern"));
  button->create();
  // InitShortCuts collects the tilde-marked captions under the given area. The button captioned
  // "~Speichern" then answers the key built for "S", while "Q" finds no control.
  rt::Send(oDlg, "InitShortCuts", {area});
  EXPECT_EQ(rt::Send(oDlg, "GetShortCut", {Value(327680 + 'S')}), ui::ValueOfPart(button));
  EXPECT_EQ(rt::Send(oDlg, "HandleShortcut", {Value(327680 + 'S')}), Value(true));
  EXPECT_EQ(rt::Send(oDlg, "HandleShortcut", {Value(327680 + 'Q')}), Value(false));

  rt::Send(oDlg, "destroy");
  // destroy leaves the dialog without an area again.
  EXPECT_EQ(rt::Send(oDlg, "area"), Value(0));
}

// An SCManager with no shortcuts answers false. After AddShortCut with key, control and block, the
// same key is handled and runs the block once.
TEST_F(DialogTest, AnSCManagerMadeByNameAnswersItsMethods) {
  RegisterDialogRoutines();
  Value manager = rt::CallRoutine("SCManager");
  EXPECT_EQ(rt::Send(manager, "HandleShortcut", {Value(327745)}), Value(false));
  auto dlg = MakeDialog();
  auto sle = MakeEdit(*dlg, 1);
  int fired = 0;
  rt::Send(manager, "AddShortCut",
           {Value(327745), ui::ValueOfPart(sle), Value(rt::CodeBlock([&fired](const rt::Args&) {
              ++fired;
              return Value();
            }))});
  EXPECT_EQ(rt::Send(manager, "HandleShortcut", {Value(327745)}), Value(true));
  EXPECT_EQ(fired, 1);
}

// Activating the dialog's window posts a display-focus event for the dialog. Handling it selects
// the dialog's area 1 over area 5, sends checkItem with the dialog to windowMenu, and gives the
// focus to currentControl rather than to the control that had it.
TEST_F(DialogTest, BecomingTheActiveWindowSelectsTheAreaChecksTheMenuAndFocusesTheControl) {
  struct WindowMenu : rt::Object {
    std::string className() const override { return "TestWindowMenu"; }
    std::vector<Value> checked;
  };
  rt::RegisterMethods("TestWindowMenu", {},
                      {{"checkItem", [](rt::Object& s, const rt::Args& a) {
                          static_cast<WindowMenu&>(s).checked.push_back(a.at(0));
                          return Value();
                        }}});
  auto menu = std::make_shared<WindowMenu>();
  auto dlg = MakeDialog();
  auto first = MakeEdit(*dlg, 1);
  auto second = MakeEdit(*dlg, 2, 40);
  dlg->windowMenu = Value(std::static_pointer_cast<rt::Object>(menu));
  dlg->currentControl = second;
  ui::SetAppFocus(first);
  db::DbSelectArea(Value(5));
  // Drops earlier events so that the next one read is the activation's.
  ui::ClearAppEvents();

  dlg->widget()->activateWindow();
  ui::ProcessPendingWindowEvents();
  Value mp1, mp2;
  std::shared_ptr<XbpPart> to;
  int event = ui::AppEvent(mp1, mp2, to);
  ASSERT_EQ(event, ui::kEventSetDisplayFocus);
  EXPECT_EQ(to, dlg);
  to->handleEvent(event, mp1, mp2);
  EXPECT_EQ(db::Select(), 1);
  EXPECT_EQ(menu->checked, (std::vector<Value>{ui::ValueOfPart(dlg)}));
  EXPECT_EQ(ui::SetAppFocus(), second);

  // Without menu and control only the area is selected.
  dlg->windowMenu = Value();
  dlg->currentControl = nullptr;
  db::DbSelectArea(Value(5));
  dlg->setDisplayFocus();
  EXPECT_EQ(db::Select(), 1);
  // The focus stays where the first part put it, since no control is set.
  EXPECT_EQ(ui::SetAppFocus(), second);
}

}  // namespace
}  // namespace kalvento::dialogs::testing
