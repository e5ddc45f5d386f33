/*
 * Tests the routines that RegisterWindowRoutines adds to the runtime by calling them by name
 * through rt::CallRoutine. Each test starts from a window layer with the desktop fixed at 800 by
 * 600. TearDown clears the box answerer, the app window and the fixed desktop size so that no
 * setting carries into the next test. RunWin and ConfirmBoxNeu are checked for how they pass on
 * their trailing positional arguments. QVTabPage is checked for the class object it answers and
 * the inner window its instances build.
 */
#include "dialogs/window_routines.h"

#include <gtest/gtest.h>

#include "runtime/methods.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/part_methods.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_crt.h"

namespace kalvento::dialogs {
namespace {

namespace ui = rt::ui;
using rt::Args;
using rt::Value;

// Builds the two-element array the routines take for a position or a size, e.g. Pair(30, 8) gives
// {30, 8}.
Value Pair(double a, double b) { return Value(rt::Array{Value(a), Value(b)}); }

class WindowRoutinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::EnsureWindowLayer();
    ui::FixDesktopSize(ui::Size{800, 600});
    RegisterWindowRoutines();
  }
  void TearDown() override {
    ui::SetBoxAnswerer(nullptr);
    ui::SetAppWindow(nullptr);
    ui::FixDesktopSize(std::nullopt);
  }
};

TEST_F(WindowRoutinesTest, RunWinAndConfirmBoxNeuByNameWithTheirPositionalArguments) {
  Args seen;
  std::string title;
  // The probe records the arguments it receives and the output window's title while it runs.
  rt::RegisterRoutine("ByNameProbe", [&](const Args& a) {
    seen = a;
    title = ui::OutputCrt()->getTitle();
    return Value();
  });
  Value thread(std::static_pointer_cast<rt::Object>(ui::ThreadObject()));
  rt::CallRoutine("RunWin", {thread, Value("ByNameProbe"), Pair(30, 8), Pair(5, 5), Value("Liste"),
                             Value("a"), Value(2)});
  EXPECT_EQ(title, "Liste");
  // Five arguments arrive although only 'a' and 2 followed the title; just the first two are
  // checked.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], Value("a"));
  EXPECT_EQ(seen[1], Value(2));
  // A routine name that is not text is rejected with a runtime error.
  EXPECT_THROW(rt::CallRoutine("RunWin", {thread, Value(7), Pair(30, 8), Pair(5, 5)}),
               rt::RuntimeError);

  ui::BoxRequest asked;
  // The answerer receives the request in place of a shown box and answers No.
  ui::SetBoxAnswerer([&](const ui::BoxRequest& r) {
    asked = r;
    return ui::kAnswerNo;
  });
  // The first argument is empty; message, buttons, style and start button reach the request as
  // checked below, and the routine returns the answerer's result.
  EXPECT_EQ(rt::CallRoutine("ConfirmBoxNeu", {Value(), Value("Weiter?"), Value("Frage"), Value(4),
                                              Value(32), Value(1)}),
            Value(ui::kAnswerNo));
  EXPECT_EQ(asked.message, "Weiter?");
  EXPECT_EQ(asked.buttons, 4);
  EXPECT_EQ(asked.style, 32);
  EXPECT_EQ(asked.startButton, 1);
}

TEST_F(WindowRoutinesTest, QVTabPageMadeByClassNameOffersItsInnerDrawingArea) {
  auto dlg =
      std::make_shared<ui::XbpDialog>(nullptr, nullptr, ui::Point{10, 10}, ui::Size{500, 400});
  dlg->create();
  // QVTabPage answers a class object, to which new and create are then sent.
  Value cls = rt::CallRoutine("QVTabPage");
  Value page = rt::Send(cls, "new",
                        {ui::ValueOfPart(dlg->drawingArea()), Value(), Pair(0, 0), Pair(400, 300)});
  EXPECT_EQ(rt::Send(page, "create"), page);
  Value inner = rt::Send(page, "Fenster");
  // The inner window keeps the page's width of 400 and is 15 lower than its 300: 285.
  EXPECT_EQ(rt::Send(inner, "currentSize").array(), (rt::Array{Value(400), Value(285)}));
  // The page answers its inner window's drawing area, so children placed on the page land there.
  EXPECT_EQ(rt::Send(page, "drawingArea"), rt::Send(inner, "drawingArea"));
  // The size must be given.
  EXPECT_THROW(rt::Send(cls, "new", {ui::ValueOfPart(dlg->drawingArea())}), rt::RuntimeError);
  dlg->destroy();
}

}  // namespace
}  // namespace kalvento::dialogs
