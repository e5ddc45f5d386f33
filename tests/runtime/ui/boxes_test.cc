/*
 * Tests the message and confirmation boxes. With an answerer set through SetBoxAnswerer,
 * ConfirmBox and MsgBox hand a BoxRequest to it instead of opening a window, so the kind, owner,
 * message, buttons and style can be checked. With the answerer cleared, a real QMessageBox opens
 * modally. A zero-delay QTimer queued before the call reaches that box through
 * QApplication::activeModalWidget once the box's own event loop runs. The owner of a message
 * follows the window whose control has the focus, and a frameless strip resolves to the window
 * that owns it.
 */
#include "runtime/ui/boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "runtime/ui/xbp_push_button.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace kalvento::rt::ui {
namespace {

using testing::UiTest;

class BoxesTest : public UiTest {};

TEST_F(BoxesTest, AnAnswererSeesTheQuestionAndGivesTheAnswer) {
  auto owner = MakeDialog();
  std::vector<BoxRequest> asked;
  SetBoxAnswerer([&](const BoxRequest& r) {
    asked.push_back(r);
    return kAnswerNo;
  });
  EXPECT_EQ(ConfirmBox(owner, "Nochmal versuchen=JA - Programmabbruch=NEIN", "Datei X kann nicht geöffnet werden!",
                       kBoxYesNo, kBoxQuestion),
            kAnswerNo);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, BoxRequest::Kind::kConfirm);
  EXPECT_EQ(asked[0].owner, owner);
  EXPECT_EQ(asked[0].message, "Nochmal versuchen=JA - Programmabbruch=NEIN");
  // The request carries the plain numbers of kBoxYesNo and kBoxQuestion, here 4 and 32.
  EXPECT_EQ(asked[0].buttons, 4);
  EXPECT_EQ(asked[0].style, 32);

  MsgBox("Fertig.");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, BoxRequest::Kind::kMessage);
  // MsgBox takes no owner and uses the current application window, which SetAppWindow answers when
  // called without an argument.
  EXPECT_EQ(asked[1].owner, SetAppWindow());
  owner->destroy();
}

// Two windows side by side; whichever is active gets the message over it.
TEST_F(BoxesTest, AMessageIsCentredOverTheWindowThatIsActive) {
  auto left = std::make_shared<XbpDialog>(nullptr, nullptr, Point{20, 300}, Size{300, 200});
  left->create();
  auto right = std::make_shared<XbpDialog>(nullptr, nullptr, Point{480, 50}, Size{300, 200});
  right->create();
  // A frameless strip owned by the right window stands for it.
  auto strip = std::make_shared<XbpDialog>(nullptr, right, Point{483, 200}, Size{294, 19});
  // Set before create so that the window is built without a title bar.
  strip->titleBar = false;
  strip->create();
  // The user works in a window: one of its controls has the focus.
  auto control = [](const std::shared_ptr<XbpDialog>& window) {
    auto button = std::make_shared<XbpPushButton>(window->drawingArea(), nullptr, Point{0, 0}, Size{60, 19});
    button->create();
    return button;
  };
  struct Case {
    std::shared_ptr<XbpPushButton> focus;
    std::shared_ptr<XbpDialog> over;
  };
  for (const Case& c : {Case{control(left), left}, Case{control(right), right}, Case{control(strip), right}}) {
    // Traces the x position of the window holding the focused button (button, drawing area,
    // dialog), so a failure shows which case it was.
    SCOPED_TRACE(c.focus->setParent()->setParent()->currentPos().x);
    SetAppFocus(c.focus);
    // Focus changes arrive as window events and must be processed before the box looks for the
    // active window.
    ProcessPendingWindowEvents();
    std::vector<BoxRequest> asked;
    SetBoxAnswerer([&](const BoxRequest& r) {
      asked.push_back(r);
      return kAnswerOk;
    });
    MsgBox("Datensatz ist zur Zeit gesperrt");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].owner, c.over);

    // With no answerer, the next MsgBox opens a real box.
    SetBoxAnswerer(nullptr);
    QRect box;
    // MsgBox blocks until the box closes, so this timer fires inside the box's event loop,
    // measures it, then accepts it so the call can return.
    QTimer::singleShot(0, [&box] {
      QWidget* shown = QApplication::activeModalWidget();
      ASSERT_NE(shown, nullptr);
      box = shown->geometry();
      static_cast<QMessageBox*>(shown)->accept();
    });
    MsgBox("Datensatz ist zur Zeit gesperrt");
    QPoint centre = c.over->widget()->geometry().center();
    // Two pixels of slack allow for rounding when the box is centred.
    EXPECT_NEAR(box.center().x(), centre.x(), 2);
    EXPECT_NEAR(box.center().y(), centre.y(), 2);

    // A question owned by the application window while none is set (the
    // desktop) comes there too.
    QTimer::singleShot(0, [&box] {
      QWidget* shown = QApplication::activeModalWidget();
      ASSERT_NE(shown, nullptr);
      box = shown->geometry();
      static_cast<QMessageBox*>(shown)->reject();
    });
    ConfirmBox(SetAppWindow(), "Nochmal versuchen?", "Datei gesperrt", kBoxYesNo, kBoxQuestion);
    EXPECT_NEAR(box.center().x(), centre.x(), 2);
    EXPECT_NEAR(box.center().y(), centre.y(), 2);
  }
  strip->destroy();
  right->destroy();
  left->destroy();
}

// Presses a button of the real box by its German text once the box is open.
void PressWhenOpen(const QString& text, QString* title = nullptr) {
  // title is written from inside the box's loop; the caller's QString outlives it because
  // ConfirmBox blocks until the box closes.
  QTimer::singleShot(0, [text, title] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (title) *title = box->windowTitle();
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == text) {
        b->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Rejecting still closes the box, so a missing button fails the test instead of hanging it.
    box->reject();
  });
}

TEST_F(BoxesTest, TheRealBoxAnswersWithThePlatformsNumbers) {
  struct Case {
    int buttons;
    const char* press;
    int answer;
  };
  // Each case presses one German button label and expects the answer constant for it; Abbrechen on
  // the Yes/No/Cancel set shows that Cancel is kept when three buttons are shown.
  const Case cases[] = {{kBoxYesNo, "Ja", kAnswerYes},         {kBoxYesNo, "Nein", kAnswerNo},
                        {kBoxOkCancel, "Abbrechen", kAnswerCancel}, {kBoxOk, "OK", kAnswerOk},
                        {kBoxRetryCancel, "Wiederholen", kAnswerRetry},
                        {kBoxYesNoCancel, "Abbrechen", kAnswerCancel}};
  for (const Case& c : cases) {
    QString title;
    PressWhenOpen(c.press, &title);
    // The title is passed as UTF-8 bytes and must arrive as the decoded QString checked below.
    EXPECT_EQ(ConfirmBox(nullptr, "Frage?", "Titel \xc3\xa4", c.buttons, kBoxQuestion), c.answer) << c.press;
    EXPECT_EQ(title, QString::fromUtf8("Titel ä"));
  }
}

TEST_F(BoxesTest, ClosingTheRealBoxAnswersNoOrCancel) {
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  // Closing a Yes/No box, which has no Cancel button, answers kAnswerNo.
  EXPECT_EQ(ConfirmBox(nullptr, "Frage?", "Titel", kBoxYesNo), kAnswerNo);
}

}  // namespace
}  // namespace kalvento::rt::ui
