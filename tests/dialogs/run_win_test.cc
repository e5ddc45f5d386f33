/*
 * Tests RunWin, which looks up a registered routine by name and runs it inside a new modal
 * procedure window of the given columns, rows, position and title, then gives the caller back its
 * window, focus, work area and record. The fixture builds a fixed desktop, the KUNDEN table in
 * area 1 on record 2 with a notification recorder, and a main window with a focused button as
 * application window and thread cargo. It registers RunWinProbe, which copies what it finds inside
 * the window into `seen_` and then runs `body_`. Each test compares that snapshot with the state
 * after RunWin returns.
 */
#include "dialogs/run_win.h"

#include <gtest/gtest.h>

#include <optional>

#include "runtime/db/notifications.h"
#include "runtime/db/table_functions.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/settings.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/crt_field_input.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_crt.h"
#include "runtime/ui/xbp_push_button.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::dialogs {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;
using rt::Args;
using rt::Value;
using ui::Point;
using ui::Size;

// Records the kinds of notification it is told about.
class Recorder : public rt::Object, public db::NotificationClient {
 public:
  std::string className() const override { return "Recorder"; }
  // The area and payload are dropped; only the order of kinds is kept, so tests can compare exact
  // sequences.
  void notify(int, int kind, const Value&) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

// What the routine run in the procedure window saw.
struct Seen {
  // Filled by the probe from its arguments; the first test expects five entries even when fewer
  // were passed.
  Args args;
  std::shared_ptr<ui::XbpPart> appWindow;
  std::shared_ptr<ui::XbpCrt> crt;
  bool visible = false;
  int modalState = 0;
  std::shared_ptr<ui::XbpPart> owner;
  std::shared_ptr<ui::XbpPart> focus;
  std::string colours;
  int cursor = 0;
  Point pos;
};

// An 800 x 600 desktop; KUNDEN with three records open in work area 1 on
// record 2, with a notification recorder, on drive T: whose tables are in
// store() (files unless a subclass says otherwise); a main window with a
// focused button as application window and as the thread's cargo.
class RunWinTest : public ::testing::Test {
 protected:
  virtual ::kalvento::testing::Store store() const { return ::kalvento::testing::Store::kFiles; }

  void SetUp() override {
    drive_.emplace(store(), 'T', dir_.path());
    ui::EnsureWindowLayer();
    ui::FixDesktopSize(Size{800, 600});
    ui::ClearAppEvents();
    // The store decides whether this path is a file on the drive or a table in the database.
    std::string table = drive_->path("KUNDEN");
    db::DbCreate(Value(table), db::testing::Structure({db::testing::Row("NAME", "C", 20)}));
    db::DbSelectArea(Value(1));
    db::DbUseArea(Value(false), {}, Value(table), {}, Value(true));
    for (const char* name : {"Albers", "Brandt", "Claasen"}) {
      db::DbAppend();
      db::FieldPut(1, Value(name));
    }
    db::DbCommit();
    // Unlocked after the commit so that no test starts with a record lock left from the appends.
    db::DbUnlock();
    db::DbGoto(Value(2));
    recorder_ = std::make_shared<Recorder>();
    // Registered only after the records are written, so the appends leave `kinds` empty at the
    // start of each test.
    db::DbRegisterClient(Value(std::static_pointer_cast<rt::Object>(recorder_)));

    main_ = std::make_shared<ui::XbpDialog>(nullptr, nullptr, Point{50, 50}, Size{400, 300});
    main_->create();
    button_ = std::make_shared<ui::XbpPushButton>(main_->drawingArea(), nullptr, Point{10, 10},
                                                  Size{80, 24});
    button_->create();
    ui::SetAppWindow(main_);
    ui::SetAppFocus(button_);
    // RunWin takes the window's owner from this cargo; one test clears it and expects no owner.
    ui::ThreadObject()->cargo = Value(std::static_pointer_cast<rt::Object>(main_));
    // Saved so that TearDown can restore the colours, since the procedure window runs with its own
    // colour setting.
    previousColours_ = ui::SetColor();

    rt::RegisterRoutine("RunWinProbe", [this](const Args& a) {
      seen_.args = a;
      seen_.appWindow = ui::SetAppWindow();
      seen_.crt = ui::OutputCrt();
      seen_.visible = seen_.crt->IsVisible();
      seen_.modalState = seen_.crt->getModalState();
      seen_.owner = seen_.crt->setOwner();
      seen_.focus = ui::SetAppFocus();
      seen_.colours = ui::SetColor();
      seen_.cursor = ui::SetCursor();
      seen_.pos = seen_.crt->currentPos();
      // Runs after the snapshot, so whatever `body_` moves or selects does not show in `seen_`.
      if (body_) body_();
      return Value("ignored");
    });
  }
  void TearDown() override {
    ui::ThreadObject()->cargo = Value();
    ui::SetColor(previousColours_);
    ui::SetCursor(0);
    ui::SetAppWindow(nullptr);
    main_->destroy();
    ui::ClearAppEvents();
    ui::ClearTypeahead();
    ui::FixDesktopSize(std::nullopt);
  }

  // RunWin takes the thread object as a Value; one test passes a number there and expects an
  // error.
  Value ThreadObject() const {
    return Value(std::static_pointer_cast<rt::Object>(ui::ThreadObject()));
  }

  db::testing::TempDir dir_;
  std::optional<::kalvento::testing::StoreDrive> drive_;
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<ui::XbpDialog> main_;
  std::shared_ptr<ui::XbpPushButton> button_;
  std::string previousColours_;
  Seen seen_;
  std::function<void()> body_;
};

// The tests on the caller's work area (its record, selection and
// notifications), on either store.
class RunWinAreaTest : public RunWinTest,
                       public ::testing::WithParamInterface<::kalvento::testing::Store> {
 protected:
  ::kalvento::testing::Store store() const override { return GetParam(); }
};

TEST_P(RunWinAreaTest, TheRoutineRunsInAModalProcedureWindowAndTheCallersStateComesBack) {
  // Cleared first so that the value 1 expected afterwards can only have come from RunWin.
  rt::Set(43, Value(0));
  // The routine moves the pointer of the caller's area and leaves another
  // area selected.
  body_ = [] {
    // With three records, bottom is 3 and skipping -2 lands on 1, so RunWin has to put the pointer
    // back on record 2 and reselect area 1.
    db::DbGoBottom();
    db::DbSkip(Value(-2));
    db::DbSelectArea(Value(3));
  };
  // The lowercase name still finds RunWinProbe; the size array is columns then rows (80 x 25), and
  // only two of the five arguments are passed.
  RunWin(ThreadObject(), "runwinprobe", Value(rt::Array{Value(80), Value(25)}),
         Value(rt::Array{Value(20), Value(30)}), "Suche", {Value("Meier"), Value(7)});

  ASSERT_NE(seen_.crt, nullptr);
  EXPECT_EQ(seen_.crt->cols(), 80);
  EXPECT_EQ(seen_.crt->rows(), 25);
  EXPECT_EQ(seen_.crt->getTitle(), "Suche");
  EXPECT_EQ(seen_.pos, (Point{20, 30}));
  EXPECT_EQ(seen_.appWindow, seen_.crt);
  EXPECT_TRUE(seen_.visible);
  EXPECT_EQ(seen_.modalState, ui::kModalApplication);
  EXPECT_EQ(seen_.owner, main_);
  EXPECT_EQ(seen_.focus, seen_.crt);
  // Compared as the exact text SetColor returns inside the window.
  EXPECT_EQ(seen_.colours, "\"GR+/B,W+/R,,,N/W\"");
  EXPECT_EQ(seen_.cursor, 1);
  // Five arguments always, the missing ones NIL.
  ASSERT_EQ(seen_.args.size(), 5u);
  EXPECT_EQ(seen_.args[0], Value("Meier"));
  EXPECT_EQ(seen_.args[1], Value(7));
  EXPECT_TRUE(seen_.args[4].isNil());

  // After return the window has gone back to the init status and is no longer modal.
  EXPECT_EQ(seen_.crt->status(), ui::kStatusInit);
  EXPECT_EQ(seen_.crt->getModalState(), ui::kModalNone);
  EXPECT_EQ(ui::SetAppWindow(), main_);
  EXPECT_EQ(ui::SetAppFocus(), button_);
  EXPECT_EQ(rt::Set(43), Value(1));
  EXPECT_EQ(db::Select(), 1);
  EXPECT_EQ(db::RecNo(), 2);
  // The pointer moves made inside the routine reached no client: notifications are held back while
  // it runs.
  EXPECT_TRUE(recorder_->kinds.empty());
  // Notifications flow again.
  db::DbSkip();
  // A skip after return is reported again, as before-move followed by skipped.
  EXPECT_EQ(recorder_->kinds, (std::vector<int>{db::kNotifyBeforeMove, db::kNotifySkipped}));
}

TEST_F(RunWinTest, PositionZeroZeroCentresTheWindowAnyOtherIsKept) {
  // 20 x 10 cells; the size follows from the cell font, so the centre is
  // computed from the size the window reports.
  struct Case {
    double x, y;
    bool centred;
  };
  for (Case c : {Case{0, 0, true}, Case{0, 10, false}, Case{10, 0, false}}) {
    // The trace value tells the cases apart: 0, 10 and 1000.
    SCOPED_TRACE(c.x * 100 + c.y);
    RunWin(ThreadObject(), "RunWinProbe", Value(rt::Array{Value(20), Value(10)}),
           Value(rt::Array{Value(c.x), Value(c.y)}), "Pos");
    Size s = seen_.crt->currentSize();
    // For a window that reports 160 x 120 pixels the expected centre is (320, 240); any other
    // position must stay as given.
    Point expected = c.centred ? Point{(800 - s.width) / 2, (600 - s.height) / 2} : Point{c.x, c.y};
    // The window system places whole pixels: a centre of .5 may move by half a pixel.
    EXPECT_NEAR(seen_.pos.x, expected.x, 0.5);
    EXPECT_NEAR(seen_.pos.y, expected.y, 0.5);
  }
}

TEST_F(RunWinTest, TheCloseBoxEndsAFieldInputOfTheRoutineWithTheEntriesKept) {
  bool kept = false;
  std::string entry;
  body_ = [&] {
    ui::CrtFieldInput input;
    input.add(2, 2, 10);
    ui::Keyboard("Kiel");
    // Closing is refused while the routine runs, but the pending field input still ends.
    EXPECT_FALSE(seen_.crt->widget()->close());  // the user clicks the close box
    // The read ends through the close box yet reports the entries as kept; the field is 10 wide,
    // so "Kiel" comes back padded with six spaces.
    kept = input.read();
    entry = input.value(0);
  };
  RunWin(ThreadObject(), "RunWinProbe", Value(rt::Array{Value(40), Value(10)}),
         Value(rt::Array{Value(0), Value(0)}), "Eingabe");
  EXPECT_TRUE(kept);
  EXPECT_EQ(entry, "Kiel      ");
  EXPECT_EQ(seen_.crt->status(), ui::kStatusInit);
}

TEST_P(RunWinAreaTest, ACargoWithoutWindowGivesNoOwnerAndAnAreaWithoutTableIsSelectedAgain) {
  // A cargo without a window gives the procedure window no owner.
  ui::ThreadObject()->cargo = Value();
  // Area 5 holds no table, and RunWin must still select it again afterwards.
  db::DbSelectArea(Value(5));
  RunWin(ThreadObject(), "RunWinProbe", Value(rt::Array{Value(20), Value(5)}),
         Value(rt::Array{Value(1), Value(1)}), "Leer");
  EXPECT_EQ(seen_.owner, nullptr);
  EXPECT_EQ(db::Select(), 5);
  EXPECT_FALSE(db::Used());
}

TEST_P(RunWinAreaTest, ErrorsBeforeTheWindowExistChangeNothing) {
  const Value size = Value(rt::Array{Value(20), Value(5)});
  const Value pos = Value(rt::Array{Value(1), Value(1)});
  // A size with one element, a position given as text and a non-object first argument each throw
  // before any window exists, so the probe never runs.
  EXPECT_THROW(RunWin(ThreadObject(), "RunWinProbe", Value(rt::Array{Value(20)}), pos, "x"),
               rt::RuntimeError);
  EXPECT_THROW(RunWin(ThreadObject(), "RunWinProbe", size, Value("0,0"), "x"), rt::RuntimeError);
  EXPECT_THROW(RunWin(Value(1), "RunWinProbe", size, pos, "x"), rt::RuntimeError);
  EXPECT_EQ(seen_.crt, nullptr);
  db::DbSkip();
  // One skip yields two notifications, so these errors did not leave notifications held back.
  EXPECT_EQ(recorder_->kinds.size(), 2u);  // not held back
}

TEST_P(RunWinAreaTest, AnUnknownRoutineTakesTheWindowDownAndLeavesNotificationsHeldBack) {
  try {
    // The routine cannot be found only once the window is up; the window is taken down and the
    // application window and focus come back.
    RunWin(ThreadObject(), "GibtEsNicht", Value(rt::Array{Value(20), Value(5)}),
           Value(rt::Array{Value(1), Value(1)}), "Fehler");
    FAIL() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.description(), "undefined function");
  }
  EXPECT_EQ(ui::SetAppWindow(), main_);
  EXPECT_EQ(ui::OutputCrt(), nullptr);
  EXPECT_EQ(ui::SetAppFocus(), button_);
  db::DbSkip();
  EXPECT_TRUE(recorder_->kinds.empty());
  // Resumed here because the failed run leaves notifications held back.
  db::DbResumeNotifications();
}

INSTANTIATE_TEST_SUITE_P(Stores, RunWinAreaTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::dialogs
