/*
 * Drives the mail window routines through rt::CallRoutine by name, spelled in mixed case, and
 * checks what each call returns and which window it shows. Look snapshots the window open at that
 * moment. The tests take that snapshot from the fixture clock's sleep hook, from a zero-delay
 * timer, or inside WhileOpen, and close or key the window from there so that the call can return.
 */
#include "mail/window_routines.h"

#include <QTest>
#include <fstream>

#include "runtime/files.h"
#include "runtime/routines.h"
#include "tests/mail/mail_test_support.h"

namespace kalvento::mail {
namespace {

using rt::Clock;
using rt::Value;
using rt::ui::Point;
using rt::ui::Size;

// The window routines as code that calls them by name does: positional
// arguments, any of them NIL.
class WindowRoutinesTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    RegisterWindowRoutines();
  }
  // Routines take window parts as generic objects, so the part is upcast to rt::Object before it
  // is wrapped.
  static Value Obj(const std::shared_ptr<rt::ui::XbpPart>& part) {
    return Value(std::static_pointer_cast<rt::Object>(part));
  }
  // Title and outer size of the window open now.
  struct Seen {
    std::string title;
    Size size;
    // True only for the application-modal state; any other modal state reads as false.
    bool modal = false;
  };
  static Seen Look() {
    auto w = OpenWindow();
    return Seen{w->getTitle(), w->currentSize(), w->getModalState() == rt::ui::kModalApplication};
  }
};

TEST_F(WindowRoutinesTest, ScreenCenterTakesTheWindowAndTheMoveFlag) {
  rt::ui::FixDesktopSize(Size{1024, 768});
  auto dlg = std::make_shared<rt::ui::XbpDialog>(nullptr, nullptr, Point{0, 0}, Size{400, 200});
  dlg->create();
  // On a fixed 1024x768 desktop a 400x200 dialog centres at ((1024-400)/2, (768-200)/2) = (312,
  // 284). A NIL move flag returns that position but leaves the dialog at (0, 0).
  Value pos = rt::CallRoutine("screencenter", {Obj(dlg), Value()});  // NIL: not moved
  EXPECT_EQ(pos.array(), (rt::Array{Value(312), Value(284)}));
  EXPECT_EQ(dlg->currentPos(), (Point{0, 0}));
  rt::CallRoutine("ScreenCenter", {Obj(dlg), Value(true)});
  EXPECT_EQ(dlg->currentPos(), (Point{312, 284}));
  dlg->destroy();
}

TEST_F(WindowRoutinesTest, TheMessageWindowWithoutOrWithNilModalGoesAfterTenSeconds) {
  // The five-argument list and the six-argument list with a NIL modal flag must behave alike.
  for (const rt::Args& args : {
           rt::Args{Value("  Mail an x"), Value("Diese Mail wird jetzt gesendet:"), Value(),
                    Value(400), Value(200)},
           rt::Args{Value("  Mail an x"), Value("Diese Mail wird jetzt gesendet:"), Value(),
                    Value(400), Value(200), Value()},
       }) {
    Seen seen;
    clock_.setOnSleep([&seen](Clock::Duration d) {
      // Only the ten-second pause counts as the window's wait before it goes, so the snapshot
      // shows the window while it is still up.
      if (d == Clock::Duration(10000)) seen = Look();
    });
    // Should the window wrongly wait for the user, it is closed so that the
    // test ends and fails; the timer goes with the loop turn.
    QTimer waitingForUser;
    waitingForUser.setSingleShot(true);
    QObject::connect(&waitingForUser, &QTimer::timeout, [&seen] {
      seen = Look();
      OpenWindow()->widget()->close();
    });
    waitingForUser.start(0);
    // The result is the first argument without its leading blanks; the title comes from the second
    // argument.
    EXPECT_EQ(rt::CallRoutine("Modaldialog_ml", args), Value("Mail an x"));
    EXPECT_EQ(seen.title, "Diese Mail wird jetzt gesendet:");
    EXPECT_EQ(seen.size, (Size{400, 200}));
    EXPECT_FALSE(seen.modal);
  }
}

TEST_F(WindowRoutinesTest, TheModalMessageWindowWaitsForTheUser) {
  Seen seen;
  WhileOpen([&seen] {
    seen = Look();
    OpenWindow()->widget()->close();
  });
  EXPECT_EQ(rt::CallRoutine("MODALDIALOG_ML",
                            {Value("alle Sendungen erledigt!"), Value("Abschluss-Meldung:"),
                             Obj(rt::ui::SetAppWindow()), Value(500), Value(300), Value(true)}),
            Value("alle Sendungen erledigt!"));
  EXPECT_EQ(seen.title, "Abschluss-Meldung:");
  EXPECT_EQ(seen.size, (Size{500, 300}));
  EXPECT_TRUE(seen.modal);
  // Three sleeps are recorded, and none of them is the ten-second one.
  EXPECT_EQ(clock_.sleeps().size(), 3u);  // no ten-second wait
}

TEST_F(WindowRoutinesTest, TheEditorAndTheTextEditorTakeTheirFile) {
  const std::string file = Path("notiz.txt");
  std::ofstream(file) << "  alt";
  Seen seen;
  WhileOpen([&seen] {
    seen = Look();
    QTest::keyClicks(rt::ui::SetAppFocus()->widget(), "x");
    QTest::keyClick(rt::ui::SetAppFocus()->widget(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(rt::ui::SetAppFocus()->widget(), Qt::Key_F10);
  });
  // The editor returns the edited text with the file's leading blanks kept, and writes that text
  // back to the file.
  EXPECT_EQ(rt::CallRoutine("modaldialog_fm",
                            {Value(file), Value("Notiz"), Value(), Value(640), Value(480)}),
            Value("x  alt"));
  EXPECT_EQ(seen.title, "Notiz");
  EXPECT_EQ(seen.size, (Size{640, 480}));
  EXPECT_EQ(rt::MemoRead(file), "x  alt");

  WhileOpen([] {
    QTest::keyClicks(rt::ui::SetAppFocus()->widget(), "y");
    QTest::keyClick(rt::ui::SetAppFocus()->widget(), Qt::Key_W, Qt::ControlModifier);
  });
  // After typing, only Ctrl+W is sent; TextEditor answers true and the new text stands in front of
  // the earlier edit.
  EXPECT_EQ(rt::CallRoutine("TextEditor", {Value(file)}), Value(true));
  EXPECT_EQ(rt::MemoRead(file), "yx  alt");
}

}  // namespace
}  // namespace kalvento::mail
