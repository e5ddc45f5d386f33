/*
 * Tests Modaldialog_FM, the modal text editor window, and TextEditor, which writes back what that
 * window answers. WhileOpen takes actions that run once the window is open and type into it
 * through Qt; Run then opens the editor on a file and returns the text it answers. The cases cover
 * which keys save or leave and what each answers, byte-exact saving in the file's own code page
 * and line ends, missing, unwritable and unreadable files, the layout, the return of focus, and
 * that no queued event outlives the window.
 */
#include "mail/editor_window.h"

#include <sys/stat.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "mail/text_editor.h"
#include "runtime/files.h"
#include "runtime/ui/xbp_mle.h"
#include "runtime/ui/xbp_push_button.h"
#include "tests/mail/mail_test_support.h"
#include "tests/support/unprivileged_user.h"

namespace kalvento::mail {
namespace {

using rt::ui::SetAppFocus;

class EditorWindowTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    file = Path("Verbindung.dat");
    // Every test starts from a two-line CR LF file in its own folder.
    rt::MemoWrit(file, "smtp.example.de\r\n587\r\n");
  }
  std::string Run(const std::string& path = {}) {
    // An empty path means the fixture's file; the owner is the current app window and the size 800
    // by 600.
    return Modaldialog_FM(path.empty() ? file : path, "Verbindungsdaten eingeben/ändern",
                          rt::ui::SetAppWindow(), 800, 600);
  }
  // Types into the focused text view, through Qt, as a user would.
  static QWidget* View() { return SetAppFocus()->widget(); }
  std::string file;
};

TEST_F(EditorWindowTest, EscLeavesTheFileAndAnswersTheEditedTextLeftTrimmed) {
  WhileOpen([] {
    // Typed at the start of the text, so "  Neu " comes before the file's first line.
    QTest::keyClicks(View(), "  Neu ");
    QTest::keyClick(View(), Qt::Key_Escape);
  });
  // Esc leaves the file as it was but answers the edited text with its leading blanks removed.
  EXPECT_EQ(Run(), "Neu smtp.example.de\r\n587\r\n");
  EXPECT_EQ(rt::MemoRead(file), "smtp.example.de\r\n587\r\n");
}

TEST_F(EditorWindowTest, CtrlWSavesAndF10LeavesWithTheSavedText) {
  WhileOpen([] {
    QTest::keyClicks(View(), " x");
    // Ctrl+W saves " xsmtp..." with its leading blank; what is typed after it is not saved.
    QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClicks(View(), "nicht gespeichert");
    QTest::keyClick(View(), Qt::Key_F10);
  });
  // F10 answers the saved text, left-trimmed, without the unsaved typing.
  EXPECT_EQ(Run(), "xsmtp.example.de\r\n587\r\n");
  EXPECT_EQ(rt::MemoRead(file), " xsmtp.example.de\r\n587\r\n");  // saved with its leading blank
}

TEST_F(EditorWindowTest, AltWSavesToo) {
  WhileOpen([] {
    QTest::keyClicks(View(), "y");
    QTest::keyClick(View(), Qt::Key_W, Qt::AltModifier);
    QTest::keyClick(View(), Qt::Key_F10);
  });
  Run();
  EXPECT_EQ(rt::MemoRead(file), "ysmtp.example.de\r\n587\r\n");
}

TEST_F(EditorWindowTest, OkTakesTheViewsTextWithoutSaving) {
  WhileOpen([] {
    QTest::keyClicks(View(), "z");
    auto dialog = OpenWindow();
    for (auto& c : dialog->drawingArea()->childList()) {
      // Every push button in the window is clicked, OK among them.
      if (c->isDerivedFrom("XbpPushButton")) QTest::mouseClick(c->widget(), Qt::LeftButton);
    }
    dialog->widget()->close();  // before the loop has taken the click
  });
  // The click counts over the close: the answer is the view's text, and the file is not saved.
  EXPECT_EQ(Run(), "zsmtp.example.de\r\n587\r\n");
  EXPECT_EQ(rt::MemoRead(file), "smtp.example.de\r\n587\r\n");
  EXPECT_EQ(rt::ui::PendingAppEvents(), 0u);  // no close left for the next loop
}

TEST_F(EditorWindowTest, EnterInTheTextIsANewLineAndEnterOnOkPressesIt) {
  WhileOpen([] {
    QTest::keyClick(View(), Qt::Key_Return);
    QTest::keyClick(View(), Qt::Key_Tab);  // on to the OK button
    // Deferred to the next turn of the event loop, so View() then gives the focused OK button
    // instead of the text view.
    QTimer::singleShot(0, [] { QTest::keyClick(View(), Qt::Key_Return); });
  });
  // The first Return added a line end at the start of the text.
  EXPECT_EQ(Run(), "\r\nsmtp.example.de\r\n587\r\n");
}

TEST_F(EditorWindowTest, TheCloseBoxLeavesWithTheFilesText) {
  WhileOpen([] {
    QTest::keyClicks(View(), "verworfen");
    OpenWindow()->widget()->close();
  });
  // The close box answers the file's text, dropping what was typed.
  EXPECT_EQ(Run(), "smtp.example.de\r\n587\r\n");
  EXPECT_EQ(rt::MemoRead(file), "smtp.example.de\r\n587\r\n");
}

// Saving after an edit writes back the bytes the file had, changed only where
// the user typed: its code page, its line ends (each line its own), its
// no-break spaces.
TEST_F(EditorWindowTest, SavingChangesOnlyWhatTheUserTyped) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* typed;  // at the end of the text; "\n" is the Enter key
    std::string expected;
  };
  // In the last case the file ends two lines with LF and one with CR LF, so the typed Enter is
  // written as LF.
  const Case cases[] = {
      {"UTF-8", "Gr\xc3\xbc\xc3\x9f Gott\r\nB\xc3\xbcro\r\n", "ä",
       "Gr\xc3\xbc\xc3\x9f Gott\r\nB\xc3\xbcro\r\n\xc3\xa4"},
      {"UTF-8 with a byte order mark", "\xef\xbb\xbfM\xc3\xbcnster\n", "ä",
       "\xef\xbb\xbfM\xc3\xbcnster\n\xc3\xa4"},
      {"Windows-1252 umlauts", "Gr\xfc\xdf Gott\r\nB\xfcro\r\n", "ä",
       "Gr\xfc\xdf Gott\r\nB\xfcro\r\n\xe4"},
      {"bytes Windows-1252 leaves unassigned", "\x81\x8d\x8f\x90\x9d \xfc\r\n", "ä",
       "\x81\x8d\x8f\x90\x9d \xfc\r\n\xe4"},
      {"no-break space, Windows-1252", "S.\xa0Huber \x80\r\n", "x", "S.\xa0Huber \x80\r\nx"},
      {"no-break space, UTF-8", "S.\xc2\xa0Huber \xe2\x82\xac\n", "x",
       "S.\xc2\xa0Huber \xe2\x82\xac\nx"},
      {"LF", "a\nb\n", "x", "a\nb\nx"},
      {"CR LF", "a\r\nb\r\n", "x", "a\r\nb\r\nx"},
      {"mixed", "a\r\nb\nc\rd\r\n", "x", "a\r\nb\nc\rd\r\nx"},
      {"no final line end", "a\r\nb", "x", "a\r\nbx"},
      {"a new line gets the file's most used line end", "a\nb\r\nc\n", "\nx", "a\nb\r\nc\n\nx"},
  };
  for (const Case& c : cases) {
    const std::string path = Path("datei.txt");
    // Written in binary so the bytes land unchanged, with no line-end translation.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    WhileOpen([&c] {
      // Ctrl+End puts the cursor after the last character.
      QTest::keyClick(View(), Qt::Key_End, Qt::ControlModifier);
      for (QChar ch : QString::fromUtf8(c.typed)) {
        if (ch == '\n') {
          QTest::keyClick(View(), Qt::Key_Return);
        } else {  // Latin-1 letters have the Qt key of their capital
          QTest::sendKeyEvent(QTest::Click, View(), Qt::Key(ch.toUpper().unicode()), QString(ch),
                              Qt::NoModifier);
        }
      }
      // Ctrl+W saves and F10 then leaves, so the file shows exactly what the save wrote.
      QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
      QTest::keyClick(View(), Qt::Key_F10);
    });
    Run(path);
    EXPECT_EQ(rt::MemoRead(path), c.expected) << c.name;
  }
}

TEST_F(EditorWindowTest, TheTitleNamesTheKeysOnlyForDatFiles) {
  const std::string drive = Path("laufwerk_c");
  std::filesystem::create_directories(drive + "/LUMO/CMail");
  // Drive C maps to a test folder so the first case's DOS path names a real place.
  setenv("KALVENTO_DRIVE_C", drive.c_str(), 1);
  const std::pair<std::string, bool> cases[] = {
      {"C:\\LUMO\\CMail\\Verbindung.dat", true},
      {Path("SETUP.DAT"), true},
      {Path("daten.dateien.txt"), true},  // ".DAT" anywhere in the path counts
      {Path("notiz.txt"), false},
  };
  for (const auto& [path, suffix] : cases) {
    std::string title;
    WhileOpen([&title] {
      title = OpenWindow()->getTitle();
      QTest::keyClick(View(), Qt::Key_F10);
    });
    Run(path);
    EXPECT_EQ(title,
              suffix
                  ? "Verbindungsdaten eingeben/ändern  -  STRG-W zum Speichern dieses Textes  -  "
                    "Esc-Taste zum Beenden"
                  : "Verbindungsdaten eingeben/ändern")
        << path;
  }
  unsetenv("KALVENTO_DRIVE_C");
}

TEST_F(EditorWindowTest, AMissingFileShowsEmptyAndCtrlWCreatesIt) {
  const std::string missing = Path("neu.dat");
  QString shown = "unset";
  WhileOpen([&shown] {
    // Read before anything is typed: a missing file shows as empty text.
    shown = static_cast<QPlainTextEdit*>(View())->toPlainText();
    QTest::keyClicks(View(), "host");
    QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Escape);
  });
  // Ctrl+W created the file with the typed text, and Esc answers that saved text.
  EXPECT_EQ(Run(missing), "host");
  EXPECT_EQ(shown, "");
  EXPECT_EQ(rt::MemoRead(missing), "host");
}

TEST_F(EditorWindowTest, AFailedSaveIsReportedAndTheWindowStaysOpen) {
  std::vector<std::string> reported;
  rt::ui::SetBoxAnswerer([&](const rt::ui::BoxRequest& r) {
    reported.push_back(r.message);
    return rt::ui::kAnswerOk;
  });
  // The folders in this path do not exist, so the save must fail.
  const std::string unwritable = Path("fehlt/ordner/x.dat");
  WhileOpen([] {
    QTest::keyClicks(View(), "text");
    QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClicks(View(), "!");
    QTest::keyClick(View(), Qt::Key_Escape);
  });
  // The window stayed open after the failure, so the "!" typed next is part of the answer.
  EXPECT_EQ(Run(unwritable), "text!");
  // Exactly one box reports the failure; its text ends with the system's own error text.
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Der Text konnte nicht gespeichert werden:\n" + unwritable +
                             "\nDie Datei oder ihr Ordner fehlt. (No such file or directory)");
}

// A file that is there but cannot be read is not the empty text: the editors
// say so and never write over it. The file may be written, not read, by the
// user the test runs as, so a save would go through.
TEST_F(EditorWindowTest, AnUnreadableFileIsReportedAndNeverWrittenOver) {
  ::chmod(dir_.c_str(), 0777);
  const std::string closed = Path("gesperrt.dat");
  std::vector<std::string> reported;
  rt::ui::SetBoxAnswerer([&](const rt::ui::BoxRequest& r) {
    reported.push_back(r.title + ": " + r.message);
    return rt::ui::kAnswerOk;
  });
  auto saveIfOpen = [] {
    if (!OpenWindow()) return;
    QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Escape);
  };
  std::string answer = "unset";
  bool written = true;
  {
    // Within this scope the test acts as another user, for whom mode 0200 leaves the file writable
    // but not readable.
    kalvento::testing::UnprivilegedUser user;
    std::ofstream(closed) << "geheim";
    ::chmod(closed.c_str(), 0200);
    // Both the modal editor and TextEditor are tried; the save keys act only if a window actually
    // opened.
    WhileOpen(saveIfOpen);
    answer = Run(closed);
    WhileOpen(saveIfOpen);
    written = TextEditor(closed);
    rt::ui::ProcessPendingWindowEvents();
  }
  // The editor answers the empty text and TextEditor reports that nothing was written.
  EXPECT_EQ(answer, "");
  EXPECT_FALSE(written);
  const std::string message =
      "Datei nicht lesbar: Die Datei kann nicht gelesen werden und wird darum nicht "
      "bearbeitet:\n" +
      closed + "\nKeine Berechtigung. (Permission denied)";
  // Each of the two editors reported the file once.
  EXPECT_EQ(reported, (std::vector<std::string>{message, message}));
  EXPECT_EQ(rt::MemoRead(closed), "geheim");
}

TEST_F(EditorWindowTest, LayoutScalesWithTheDesktopWidthAndTheWindowIsCentred) {
  rt::ui::FixDesktopSize(rt::ui::Size{1024, 768});  // nV = 1.28
  rt::ui::Point windowPos, viewPos, okPos;
  rt::ui::Size viewSize, okSize, area;
  bool modal = false;
  WhileOpen([&] {
    auto dialog = OpenWindow();
    windowPos = dialog->currentPos();
    modal = dialog->getModalState() == rt::ui::kModalApplication;
    area = dialog->drawingArea()->currentSize();
    for (auto& c : dialog->drawingArea()->childList()) {
      if (c->isDerivedFrom("XbpMle")) viewPos = c->currentPos(), viewSize = c->currentSize();
      if (c->isDerivedFrom("XbpPushButton")) okPos = c->currentPos(), okSize = c->currentSize();
    }
    QTest::keyClick(View(), Qt::Key_F10);
  });
  Run();
  // (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
  EXPECT_EQ(windowPos, (rt::ui::Point{112, 84}));
  EXPECT_TRUE(modal);
  // 38 and 51 equal 30 and 40 times 1.28 with the fraction dropped; the view is 76, twice 38,
  // narrower than 800.
  EXPECT_EQ(viewPos, (rt::ui::Point{38, 51}));
  EXPECT_EQ(viewSize, (rt::ui::Size{800 - 76, 600 - 89}));
  EXPECT_EQ(okSize, (rt::ui::Size{92, 30}));
  // OK sits centred across the drawing area at height 15.
  EXPECT_EQ(okPos, (rt::ui::Point{(area.width - 92) / 2, 15}));
  // The text view is created and filled between three pauses of 1/100 s.
  EXPECT_EQ(clock_.sleeps(), (std::vector<rt::Clock::Duration>(3, rt::Clock::Duration(10))));
}

TEST_F(EditorWindowTest, TheFocusGoesBackAndTheWindowIsGone) {
  auto owner = std::make_shared<rt::ui::XbpDialog>(nullptr, nullptr, rt::ui::Point{0, 0}, rt::ui::Size{300, 200});
  owner->create();
  // The owner has a focused button, so the test can see the focus return to it.
  auto button = std::make_shared<rt::ui::XbpPushButton>(owner->drawingArea(), nullptr, rt::ui::Point{0, 0},
                                                        rt::ui::Size{50, 20});
  button->create();
  SetAppFocus(button);
  std::shared_ptr<rt::ui::XbpDialog> editor;
  WhileOpen([&editor] {
    editor = OpenWindow();
    QTest::keyClick(View(), Qt::Key_Escape);
  });
  // Unlike Run, this passes the dialog made above as owner.
  Modaldialog_FM(file, "Titel", owner, 400, 300);
  EXPECT_EQ(editor->status(), rt::ui::kStatusInit);
  // setOwner with no argument answers the editor's owner.
  EXPECT_EQ(editor->setOwner(), owner);
  EXPECT_EQ(SetAppFocus(), button);
  owner->destroy();
}

// Esc pressed fast after the close box, or the close box after Ctrl+W, leaves
// an event addressed to a window that is gone; the next loop (the
// dispatcher's) would act on it. Events for other windows stay.
TEST_F(EditorWindowTest, NoEventOutlivesTheWindowsThatGo) {
  auto owner = std::make_shared<rt::ui::XbpDialog>(nullptr, nullptr, rt::ui::Point{0, 0},
                                                   rt::ui::Size{300, 200});
  owner->create();
  WhileOpen([owner] {
    // Close box and Esc both address the editor, while the activate event for the owner must
    // survive both.
    OpenWindow()->widget()->close();
    QTest::keyClick(View(), Qt::Key_Escape);
    rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {}, owner);
  });
  Modaldialog_FM(file, "Titel", owner, 400, 300);
  // The one event left belongs to the owner; the editor's close and Esc are gone.
  EXPECT_EQ(Leftover(), std::vector<int>{1048609});

  WhileOpen([] {
    QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
    OpenWindow()->widget()->close();
    QTest::keyClick(View(), Qt::Key_Escape);
  });
  // TextEditor answers true after the save, and the close and Esc that follow leave nothing
  // queued.
  EXPECT_TRUE(TextEditor(file));
  EXPECT_EQ(Leftover(), std::vector<int>{});
  owner->destroy();
}

TEST_F(EditorWindowTest, TextEditorWritesBackWhatTheEditorAnswers) {
  WhileOpen([] {
    QTest::keyClicks(View(), "B");
    QTest::keyClick(View(), Qt::Key_W, Qt::ControlModifier);
  });
  // TextEditor answers true, and the file holds what Ctrl+W saved.
  EXPECT_TRUE(TextEditor(file));
  EXPECT_EQ(rt::MemoRead(file), "Bsmtp.example.de\r\n587\r\n");

  WhileOpen([] {
    QTest::keyClicks(View(), "verworfen");
    QTest::keyClick(View(), Qt::Key_Escape);
  });
  // After typing and Esc the file still holds the last saved text, and TextEditor still answers
  // true.
  EXPECT_TRUE(TextEditor(file));
  EXPECT_EQ(rt::MemoRead(file), "Bsmtp.example.de\r\n587\r\n");
}

}  // namespace
}  // namespace kalvento::mail
