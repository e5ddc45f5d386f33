/*
 * Tests how the UI layer routes window-system input through its own queue. Keys, clicks and the
 * close box become queued events instead of acting at once, and they take effect only when
 * AppEvent hands one out and its source's handleEvent runs it, or when RunQueue does both. The
 * fixture builds one dialog with a multi-line edit and a push button whose activate block counts
 * presses, and destroys the dialog after each test. Other tests cover the keyboard callback's
 * order, timeouts on the runtime clock, focus and Tab handling, dropping events for destroyed
 * parts, and application modality.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <utility>
#include <vector>

#include "runtime/clock.h"
#include "runtime/ui/xbp_mle.h"
#include "runtime/ui/xbp_push_button.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

using testing::UiTest;

class EventLoopTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dlg = MakeDialog();
    mle = std::make_shared<XbpMle>(dlg->drawingArea(), nullptr, Point{10, 50}, Size{300, 200});
    mle->create();
    button = std::make_shared<XbpPushButton>(dlg->drawingArea(), nullptr, Point{10, 10}, Size{80, 24});
    button->setCaption(Value("~OK"));
    button->tabStop = true;
    // The activate block only counts, so `pressed` tells whether the button's action ran and how
    // often.
    button->activate = CodeBlock([this](const Args&) {
      ++pressed;
      return Value();
    });
    button->create();
  }
  void TearDown() override {
    // The dialog is destroyed before the base TearDown, which also takes down the edit and button
    // built on its drawing area.
    dlg->destroy();
    UiTest::TearDown();
  }

  // This cast relies on XbpMle's widget being a QPlainTextEdit.
  QString EditText() const { return static_cast<QPlainTextEdit*>(mle->widget())->toPlainText(); }

  std::shared_ptr<XbpDialog> dlg;
  std::shared_ptr<XbpMle> mle;
  std::shared_ptr<XbpPushButton> button;
  int pressed = 0;
};

TEST_F(EventLoopTest, TypedKeysWaitInTheQueueUntilTheLoopHandsThemOn) {
  QTest::keyClicks(mle->widget(), "ab");
  // Typing does not reach the edit yet: each character is one queued keyboard event, two for "ab".
  EXPECT_EQ(EditText(), "");
  ASSERT_EQ(PendingAppEvents(), 2u);

  Value mp1, mp2;
  std::shared_ptr<XbpPart> source;
  // AppEvent answers the event code and fills mp1 with the key and source with the part it was
  // meant for.
  EXPECT_EQ(AppEvent(mp1, mp2, source), kEventKeyboard);
  EXPECT_EQ(mp1, Value('a'));
  EXPECT_EQ(source, mle);
  // Handing on one event inserts exactly one character. RunQueue then handles the remaining 'b'.
  source->handleEvent(kEventKeyboard, mp1, mp2);
  EXPECT_EQ(EditText(), "a");
  RunQueue();
  EXPECT_EQ(EditText(), "ab");
}

TEST_F(EventLoopTest, EnterOnAFocusedButtonRunsItsActionAndInAnEditOnlyReachesTheEdit) {
  // In an edit, Return is passed to the widget as a newline and never reaches the button's
  // activate block.
  QTest::keyClick(mle->widget(), Qt::Key_Return);
  RunQueue();
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(EditText(), "\n");

  QTest::keyClick(button->widget(), Qt::Key_Return);
  RunQueue();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(EditText(), "\n");
}

TEST_F(EventLoopTest, SpaceOnAFocusedButtonClicksItWhenHandedOn) {
  QTest::keyClick(button->widget(), Qt::Key_Space);
  // The space key is queued, so the click happens only when RunQueue hands it on.
  EXPECT_EQ(pressed, 0);
  RunQueue();
  EXPECT_EQ(pressed, 1);
}

TEST_F(EventLoopTest, TheKeyboardCallbackSeesEachKeyBeforeTheWidget) {
  std::vector<std::pair<int, QString>> seen;
  mle->keyboard = CodeBlock([&](const Args& a) {
    // Argument 0 carries the key code and argument 2 the part itself.
    EXPECT_EQ(a.at(2).object(), mle);
    seen.emplace_back(static_cast<int>(a.at(0).number()), EditText());
    return Value();
  });
  QTest::keyClicks(mle->widget(), "xy");
  QTest::keyClick(mle->widget(), Qt::Key_F10);
  RunQueue();
  // Each entry records the text seen when the callback ran. 'x' sees "" and F10 sees "xy", so the
  // callback always runs before the widget gets that key.
  EXPECT_EQ(seen, (std::vector<std::pair<int, QString>>{{'x', ""}, {'y', "x"}, {kKeyF10, "xy"}}));
}

TEST_F(EventLoopTest, AClickRunsTheActionOnlyWhenTheActivateEventIsHandled) {
  QTest::mouseClick(button->widget(), Qt::LeftButton);
  // A mouse click only queues kEventActivate for the button. The action runs when that event is
  // handled.
  EXPECT_EQ(pressed, 0);
  Value mp1, mp2;
  std::shared_ptr<XbpPart> source;
  EXPECT_EQ(AppEvent(mp1, mp2, source), kEventActivate);
  EXPECT_EQ(source, button);
  source->handleEvent(kEventActivate, mp1, mp2);
  EXPECT_EQ(pressed, 1);
}

TEST_F(EventLoopTest, TheCloseBoxPostsTheCloseEventAndTheWindowStays) {
  int closeCalls = 0;
  dlg->close = CodeBlock([&](const Args&) {
    ++closeCalls;
    return Value();
  });
  // Qt's close() answers false: the window refuses to close and the close event is queued instead.
  EXPECT_FALSE(dlg->widget()->close());
  // RunQueue answers the close event here, and handling it runs the dialog's close block.
  EXPECT_EQ(RunQueue(), kEventClose);
  EXPECT_EQ(closeCalls, 1);
  // The window stays created, because closing is left to the close block.
  EXPECT_EQ(dlg->status(), kStatusCreate);
}

TEST_F(EventLoopTest, ALoopWaitsForInputWithoutAnEventPostedBeforehand) {
  // The key arrives while AppEvent is already waiting in the window system.
  QTimer::singleShot(0, [this] { QTest::keyClick(mle->widget(), Qt::Key_Escape); });
  Value mp1, mp2;
  std::shared_ptr<XbpPart> source;
  EXPECT_EQ(AppEvent(mp1, mp2, source), kEventKeyboard);
  EXPECT_EQ(mp1, Value(kKeyEsc));
}

TEST_F(EventLoopTest, AppEventWithATimeoutAnswersZeroOnTheRuntimeClock) {
  VirtualClock clock;
  ScopedClock scoped(clock);
  Value mp1, mp2;
  std::shared_ptr<XbpPart> source;
  // With no event, the timeout makes AppEvent answer 0 and leave source null. A timeout of 150
  // advances the virtual clock by 1500 Duration ticks, ten per unit of the argument.
  EXPECT_EQ(AppEvent(mp1, mp2, source, 150), 0);
  EXPECT_EQ(clock.elapsed(), Clock::Duration(1500));
  EXPECT_EQ(source, nullptr);
}

TEST_F(EventLoopTest, PostedEventsGoToTheFocusWhenNoAddresseeIsGiven) {
  SetAppFocus(button);
  // No addressee is given, so the event goes to the part holding the application focus.
  PostAppEvent(kEventActivate);
  Value mp1, mp2;
  std::shared_ptr<XbpPart> source;
  AppEvent(mp1, mp2, source);
  EXPECT_EQ(source, button);
}

TEST_F(EventLoopTest, EventsForADestroyedControlAreDropped) {
  QTest::mouseClick(button->widget(), Qt::LeftButton);
  // The click is queued before the destroy. RunQueue then drops it, so the action never runs.
  button->destroy();
  RunQueue();
  EXPECT_EQ(pressed, 0);
}

// A window that goes takes the events still queued for it and its controls
// along: left queued, an Esc or a close addressed to a destroyed window would
// be acted on by whichever loop runs next.
TEST_F(EventLoopTest, ADestroyedWindowTakesTheEventsQueuedForItAndItsControlsAlong) {
  auto other = MakeDialog();
  PostAppEvent(kEventKeyboard, Value(kKeyEsc), {}, mle);
  PostAppEvent(kEventActivate, {}, {}, other);
  PostAppEvent(kEventActivate, {}, {}, button);
  PostAppEvent(kEventClose, {}, {}, dlg);
  PostAppEvent(kEventKeyboard, Value('x'), {}, other);
  // Six events are queued, two of them for `other`.
  PostAppEvent(kKeyF10, {}, {}, mle);

  button->destroy();  // a control alone takes only its own
  // Only the one event addressed to the button is gone.
  EXPECT_EQ(PendingAppEvents(), 5u);
  dlg->destroy();

  std::vector<std::pair<int, bool>> left;  // event, addressed to the other window
  while (PendingAppEvents() > 0) {
    Value mp1, mp2;
    std::shared_ptr<XbpPart> to;
    int event = AppEvent(mp1, mp2, to);
    left.emplace_back(event, to == other);
  }
  // Both survivors are addressed to `other` and come out in posting order; everything queued for
  // dlg, mle or the button went with the dialog.
  EXPECT_EQ(left, (std::vector<std::pair<int, bool>>{{1048609, true}, {1048580, true}}));
  other->destroy();
}

TEST_F(EventLoopTest, TabMovesTheFocusForwardAndShiftTabBackward) {
  auto cancel =
      std::make_shared<XbpPushButton>(dlg->drawingArea(), nullptr, Point{100, 10}, Size{80, 24});
  cancel->setCaption(Value("Abbruch"));
  cancel->tabStop = true;
  cancel->create();
  dlg->show();
  // The window must be shown and active before keyboard focus can move between its controls.
  ProcessPendingWindowEvents();  // the window system makes the window active
  auto focused = [&]() -> std::string {
    auto f = SetAppFocus();
    // The focus holder is mapped to a caption so that a failure names the control.
    return f == mle ? "text" : f == button ? "OK" : f == cancel ? "Abbruch" : "?";
  };
  SetAppFocus(button);
  QTest::keyClick(button->widget(), Qt::Key_Tab);
  RunQueue();
  EXPECT_EQ(focused(), "Abbruch");
  QTest::keyClick(cancel->widget(), Qt::Key_Backtab, Qt::ShiftModifier);
  RunQueue();
  EXPECT_EQ(focused(), "OK");
  QTest::keyClick(button->widget(), Qt::Key_Backtab, Qt::ShiftModifier);
  RunQueue();
  // A second Shift+Tab moves from OK to the edit.
  EXPECT_EQ(focused(), "text");
}

TEST_F(EventLoopTest, FocusIsGivenAndTheFormerHolderAnswered) {
  SetAppFocus(mle);
  EXPECT_EQ(SetAppFocus(), mle);
  // Setting the focus answers the former holder; called without an argument, SetAppFocus only
  // answers the current one.
  EXPECT_EQ(SetAppFocus(button), mle);
  EXPECT_EQ(SetAppFocus(), button);
}

TEST_F(EventLoopTest, ApplicationModalStateIsQtsApplicationModality) {
  dlg->setModalState(kModalApplication);
  EXPECT_EQ(dlg->widget()->windowModality(), Qt::ApplicationModal);
  // Setting application modality also shows the dialog.
  EXPECT_TRUE(dlg->widget()->isVisible());
  dlg->setModalState(kModalNone);
  EXPECT_EQ(dlg->widget()->windowModality(), Qt::NonModal);
}

}  // namespace
}  // namespace kalvento::rt::ui
