/*
 * Tests the mail dispatcher window that RunDispatcher opens: its layout on several desktops, the
 * outbox and failure views, the ways of closing it, the editor that opens when Ctrl is held at
 * start, and which window the run's other windows stay in front of. The tests drive it through
 * DispatcherTest, whose OpenDispatcher runs one step each time the dispatcher's loop waits for
 * input. Each step inspects the open window and then acts or posts a close. The last tests take
 * the data directory from the table C:\LUMO\MWSTDAT on each store, read at start and again on
 * every Senden.
 */
#include "mail/dispatcher_window.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <memory>

#include "mail/data_directory.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/key_state.h"
#include "tests/mail/dispatcher_test_support.h"
#include "tests/support/store_drive.h"

namespace kalvento::mail {
namespace {

using rt::ui::Point;
using rt::ui::Size;
using Dialog = std::shared_ptr<rt::ui::XbpDialog>;
using rt::Clock;
namespace fs = std::filesystem;

class DispatcherWindowTest : public testing::DispatcherTest {
 protected:
  void TearDown() override {
    // Releases the Ctrl key state a test fixed, so later tests read the real key state.
    rt::ui::FixKeyState(rt::ui::kKeyCtrlKey, std::nullopt);
    DispatcherTest::TearDown();
  }
  // Sends a key press and release to the part's widget through Qt, as typing would.
  static void Key(const std::shared_ptr<rt::ui::XbpPart>& part, Qt::Key key) {
    QTest::keyClick(part->widget(), key);
  }
  // The dispatcher window as it is after the steps, and whether it went.
  Dialog seen_;
};

TEST_F(DispatcherWindowTest, LayoutScalesWithTheDesktopButTheWindowStays800By600) {
  struct Layout {
    Size desktop;
    Point left, right;
    Size view;
    Point senden, ende, wiederholen;
    Size button;
  };
  // Each row gives the desktop, the two views' positions, their common size, the positions of
  // Senden, Ende and Wiederholen, and the button size; the window itself stays 800 by 600 on every
  // desktop.
  const Layout layouts[] = {
      {{800, 600}, {10, 40}, {410, 40}, {380, 530}, {100, 10}, {370, 10}, {640, 10}, {60, 20}},
      {{1024, 768}, {12, 51}, {412, 51}, {375, 511}, {100, 12}, {362, 12}, {624, 12}, {76, 25}},
      {{1600, 1200}, {20, 80}, {420, 80}, {360, 460}, {100, 20}, {340, 20}, {580, 20}, {120, 40}},
  };
  for (const Layout& l : layouts) {
    rt::ui::FixDesktopSize(l.desktop);
    OpenDispatcher({[&](const Dialog& w) {
      seen_ = w;
      EXPECT_EQ(w->getTitle(), "VIRA-Mail - automatisches Mail-Programm");
      EXPECT_EQ(w->currentSize(), (Size{800, 600}));
      EXPECT_EQ(w->getModalState(), rt::ui::kModalApplication);
      EXPECT_TRUE(w->IsVisible());
      EXPECT_TRUE(w->widget()->updatesEnabled());  // the display lock ended with show()
      // Centred on the desktop, e.g. ((1024 - 800) / 2, (768 - 600) / 2) = (112, 84).
      EXPECT_EQ(w->currentPos(),
                (Point{(l.desktop.width - 800) / 2, (l.desktop.height - 600) / 2}));
      EXPECT_EQ(ctx_.oMle1->currentPos(), l.left);
      EXPECT_EQ(ctx_.oMle2->currentPos(), l.right);
      EXPECT_EQ(ctx_.oMle1->currentSize(), l.view);
      EXPECT_EQ(ctx_.oMle2->currentSize(), l.view);
      EXPECT_EQ(Button(w, "Senden")->currentPos(), l.senden);
      EXPECT_EQ(Button(w, "Ende")->currentPos(), l.ende);
      EXPECT_EQ(Button(w, "Wiederholen")->currentPos(), l.wiederholen);
      EXPECT_EQ(Button(w, "Wiederholen")->currentSize(), l.button);
      // With no argument SetAppFocus answers the focused part; the outbox view has the focus
      // first.
      EXPECT_EQ(rt::ui::SetAppFocus(), ctx_.oMle1);
      // Escape ends the loop, so this single step also closes the window.
      Key(ctx_.oMle1, Qt::Key_Escape);
    }});
    // After the loop the window is back in its init status, no longer created.
    EXPECT_EQ(seen_->status(), rt::ui::kStatusInit) << l.desktop.width;
  }
}

TEST_F(DispatcherWindowTest, TheViewsListTheOutboxAndTheFailures) {
  Job("123456_0001.ausg", "a@example.org");
  Put("CMail/Ausgang/Failure/654321_0001.ausg", "b@example.org");
  OpenDispatcher({[&](const Dialog& w) {
    EXPECT_EQ(Text(ctx_.oMle1),
              "\r\nMailAusgang\r\nDiese Mails sind zu versenden:\r\n123456_0001.ausg");
    EXPECT_EQ(Text(ctx_.oMle2),
              "\r\nACHTUNG:\r\nFehler im Failure-Ordner:\r\n654321_0001.ausg - Fehler");
    Key(ctx_.oMle1, Qt::Key_F10);
  }});
}

TEST_F(DispatcherWindowTest, EachWayOfClosingEndsTheLoop) {
  struct Way {
    const char* name;
    std::function<void(const Dialog&)> close;
  };
  const Way ways[] = {
      {"Esc", [](const Dialog&) { Key(rt::ui::SetAppFocus(), Qt::Key_Escape); }},
      {"F10", [](const Dialog&) { Key(rt::ui::SetAppFocus(), Qt::Key_F10); }},
      {"Ende clicked",
       [](const Dialog& w) { QTest::mouseClick(Button(w, "Ende")->widget(), Qt::LeftButton); }},
      {"Enter on Ende",
       [](const Dialog& w) {
         rt::ui::SetAppFocus(Button(w, "Ende"));
         Key(Button(w, "Ende"), Qt::Key_Return);
       }},
      {"close box", [](const Dialog& w) { w->widget()->close(); }},
  };
  for (const Way& way : ways) {
    // Holds the focus from before the run; every way of closing must give it back.
    auto previous = rt::ui::SetAppFocus();
    // The second step runs only if the first left the loop waiting for input again; it fails the
    // case and posts a close so that the loop still ends.
    OpenDispatcher({[&](const Dialog& w) {
                      seen_ = w;
                      way.close(w);
                    },
                    // Reached only when the loop did not end.
                    [&](const Dialog& w) {
                      ADD_FAILURE() << way.name << " left the window open";
                      rt::ui::PostAppEvent(rt::ui::kEventClose, {}, {}, w);
                    }});
    EXPECT_EQ(seen_->status(), rt::ui::kStatusInit) << way.name;
    EXPECT_EQ(rt::ui::SetAppFocus(), previous) << way.name;
    // No event may stay queued for a later loop, whichever way the window was closed.
    EXPECT_EQ(rt::ui::PendingAppEvents(), 0u) << way.name;
  }
}

TEST_F(DispatcherWindowTest, EnterOnAFocusedButtonRunsItInAViewOnlyTypes) {
  Put("CMail/Ausgang/Failure/654321_0001.ausg", "b@example.org");
  OpenDispatcher(
      {[&](const Dialog& w) {
         Key(ctx_.oMle2, Qt::Key_Return);  // into the failure view: a new line, nothing else
         // Return on the focused Wiederholen button presses it, moving the failure entry back to
         // the outbox.
         rt::ui::SetAppFocus(Button(w, "Wiederholen"));
         Key(Button(w, "Wiederholen"), Qt::Key_Return);
       },
       [&](const Dialog& w) {
         // The outbox view now reports the entries taken back from the Failure folder.
         EXPECT_EQ(Text(ctx_.oMle1),
                   "ACHTUNG\r\nneue Einträge aus dem Failure-Ordner:\r\n654321_0001.ausg");
         // Contains "leer", so replaced before the name.
         EXPECT_EQ(Text(ctx_.oMle2), "Failure-Ordner ist geleert.");
         // The job file itself lies in the outbox folder again.
         EXPECT_TRUE(Has("CMail/Ausgang/654321_0001.ausg"));
         Key(ctx_.oMle1, Qt::Key_Escape);
       }});
}

TEST_F(DispatcherWindowTest, CtrlAtStartOpensTheSettingsInTheEditorAndNoWindow) {
  // The Ctrl key reads as held down when the dispatcher starts.
  rt::ui::FixKeyState(rt::ui::kKeyCtrlKey, rt::ui::kKeyStateDown);
  std::string title;
  std::string shown;
  Size size;
  // The one step sees the settings editor, not the dispatcher window; the dispatcher's views were
  // never made, so oMle1 stays null.
  OpenDispatcher({[&](const Dialog& w) {
    title = w->getTitle();
    size = w->currentSize();
    shown = Text(rt::ui::SetAppFocus());
    EXPECT_EQ(ctx_.oMle1, nullptr);
    Key(rt::ui::SetAppFocus(), Qt::Key_Escape);
  }});
  EXPECT_EQ(title,
            "Verbindungsdaten eingeben/ändern  -  STRG-W zum Speichern dieses Textes  -  "
            "Esc-Taste zum Beenden");
  EXPECT_EQ(size, (Size{800, 600}));
  // The editor shows the settings file's bytes unchanged, CR LF included.
  EXPECT_EQ(shown, testing::kSettings);
  EXPECT_EQ(Sleeps(), (std::vector<long long>{10, 10, 10}));  // the editor's pauses only
}

// The title of the window that `w` is transient for: the window manager keeps
// `w` in front of that one. "" when it is transient for none.
std::string InFrontOf(const Dialog& w) {
  // A widget may have no native window yet, in which case there is no transient parent to look up.
  QWindow* handle = w->widget()->windowHandle();
  QWindow* parent = handle ? handle->transientParent() : nullptr;
  if (parent == nullptr) return "";
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() != parent) continue;
    auto part = std::dynamic_pointer_cast<rt::ui::XbpDialog>(rt::ui::PartOfWidget(top));
    // A transient parent that belongs to no dialog part, or to no top-level widget, is reported as
    // "another window".
    return part ? part->getTitle() : "another window";
  }
  return "another window";
}

TEST_F(DispatcherWindowTest, EveryWindowOfTheRunComesUpInFrontOfTheDispatcher) {
  using testing::kCloseTitle;
  using testing::kDispatcherTitle;
  using testing::kMailTitle;
  using testing::kProgressTitle;
  // An accepted mail ends with the closing message for ten seconds; a failed
  // one with the closing message that waits for OK.
  for (const char* answer : {"accepted", "failure"}) {
    // A job for one recipient with subject and text, the fields separated by "|||".
    Job("123456_0001.ausg", "empf@example.org|||Betreff|||Text|||");
    // The fake client answers this word on every call of the run.
    Plan(answer);
    std::vector<std::pair<std::string, std::string>> seen;
    auto look = [&](const Dialog& w) {
      if (w) seen.emplace_back(w->getTitle(), InFrontOf(w));
    };
    // The 5-second pause shows the progress window and the 10-second pause the mail or closing
    // window, so they are looked at while those windows are up.
    duringPause_ = [&](Clock::Duration d) {
      if (d == Clock::Duration(5000)) look(FindWindow(kProgressTitle));
      if (d == Clock::Duration(10000)) {
        look(FindWindow(kMailTitle));
        look(FindWindow(kCloseTitle));
      }
    };
    // Modal windows, such as the closing message after a failure, are looked at just before their
    // OK is pressed.
    onModal_ = look;
    RunDispatcherOnce();
    using Seen = std::vector<std::pair<std::string, std::string>>;
    // Each of the three windows must be transient for the dispatcher window, in the order they
    // appeared.
    EXPECT_EQ(seen, (Seen{{kProgressTitle, kDispatcherTitle},
                          {kMailTitle, kDispatcherTitle},
                          {kCloseTitle, kDispatcherTitle}}))
        << answer;
    // The sent and failure folders are emptied so the second answer starts from the same state as
    // the first.
    fs::remove_all(data_ + "CMail/gesendet");
    fs::remove_all(data_ + "CMail/Ausgang/Failure");
    fs::create_directories(data_ + "CMail/Ausgang/Failure");
  }
}

// Writes the data directory into C:\LUMO\MWSTDAT (one record, field DATVER).
void SetDataDirectoryInTable(const std::string& cDatver) {
  namespace db = rt::db;
  const std::string table = "C:\\LUMO\\MWSTDAT";
  // The table is created only when no store for it exists, with a 10-character NAME field and an
  // 80-character DATVER field.
  if (!rt::db::TableStoreExists(rt::db::LocateTable(table, ".dbf"))) {
    db::DbCreate(rt::Value(table),
                 rt::Value(rt::Array{rt::Value(rt::Array{rt::Value("NAME"), rt::Value("C"),
                                                         rt::Value(10), rt::Value(0)}),
                                     rt::Value(rt::Array{rt::Value("DATVER"), rt::Value("C"),
                                                         rt::Value(80), rt::Value(0)})}));
  }
  db::DbSelectArea(rt::Value(0));
  db::DbUseArea(rt::Value(false), {}, rt::Value(table), {}, rt::Value(false));
  // An empty table gets one record to write into; a filled one keeps its first record.
  if (db::LastRec() == 0) db::DbAppend();
  db::DbGoTop();
  // The first record's DATVER is overwritten, so each call replaces what an earlier one stored.
  db::FieldPut(db::FieldPos("DATVER"), rt::Value(cDatver));
  db::DbCloseArea();
}

TEST_F(DispatcherWindowTest, WithoutADataDirectoryTheErrorSaysWhereItIsLookedFor) {
  const char* before = std::getenv("KALVENTO_DRIVE_C");
  const std::string previous = before ? before : "";
  ::setenv("KALVENTO_DRIVE_C", (dir_ + "/c").c_str(), 1);
  DispatcherContext ctx;
  DispatcherScope scope(ctx);
  std::string description;
  try {
    // The read throws a RuntimeError whose description is kept for the comparison below.
    ReadDataDirectory(ctx);
  } catch (const rt::RuntimeError& e) {
    description = e.description();
  }
  // The variable is restored, or removed if it was unset, so later tests see the drive mapping
  // they began with.
  if (before) {
    ::setenv("KALVENTO_DRIVE_C", previous.c_str(), 1);
  } else {
    ::unsetenv("KALVENTO_DRIVE_C");
  }
  // The message names the real file path, then where the directory is looked for and how drive C
  // is set.
  EXPECT_EQ(description,
            "Tabelle kann nicht geöffnet werden: " + dir_ +
                "/c/LUMO/MWSTDAT.dbf\nDer Mail-Versand sucht sein Datenverzeichnis in der Tabelle "
                "C:\\LUMO\\MWSTDAT (Feld DATVER). Das Laufwerk C: ist der Ordner " +
                dir_ +
                "/c (einzustellen mit der Umgebungsvariablen KALVENTO_DRIVE_C). Ein neues "
                "Datenverzeichnis legt das Skript scripts/mail-data-dir.sh an.");
}

// MWSTDAT on drive C, in its folder or in a database.
class DataDirectoryTableTest : public testing::DispatcherTest,
                               public ::testing::WithParamInterface<kalvento::testing::Store> {
 protected:
  void SetUp() override {
    DispatcherTest::SetUp();
    // Drive C maps to dir_/c on the store the parameter names; the lumo folder is made in lower
    // case.
    drive_ = std::make_unique<kalvento::testing::StoreDrive>(GetParam(), 'C', dir_ + "/c");
    fs::create_directories(dir_ + "/c/lumo");
    // Otherwise the dispatcher context would be handed data_ directly and the table would never be
    // read.
    fromTable_ = true;
  }
  void TearDown() override {
    // The drive is released before the base tear-down restores the current directory.
    drive_.reset();
    DispatcherTest::TearDown();
  }
  std::unique_ptr<kalvento::testing::StoreDrive> drive_;
};

TEST_P(DataDirectoryTableTest, TheDataDirectoryIsReadAtStartAndAgainAtEveryRun) {
  const std::string second = dir_ + "/second/";
  // A second data directory with its own job, so a send shows which directory was in use.
  MakeDataDirectory(second);
  Job("111111_1.ausg", "eins@example.org");
  rt::MemoWrit(second + "CMail/Ausgang/222222_1.ausg", "zwei@example.org");
  // Stored with trailing blanks, which ctx_.cDatver must come out without.
  SetDataDirectoryInTable(data_ + "   ");  // trailing blanks go
  OpenDispatcher({[&](const Dialog& w) {
                    EXPECT_EQ(ctx_.cDatver, data_);
                    EXPECT_EQ(Text(ctx_.oMle1),
                              "\r\nMailAusgang\r\nDiese Mails sind zu versenden:\r\n111111_1.ausg");
                    // The table changes while the window is open; pressing Senden must read it
                    // again.
                    SetDataDirectoryInTable(second);
                    rt::ui::PostAppEvent(rt::ui::kEventActivate, {}, {}, Button(w, "Senden"));
                  },
                  [&](const Dialog& w) {
                    EXPECT_EQ(ctx_.cDatver, second);
                    // The second directory's job was sent and filed under gesendet in a folder
                    // named like its first part, here 222222.
                    EXPECT_TRUE(fs::exists(second + "CMail/gesendet/222222/222222_1.ausg"));
                    // The first directory's job was left where it was.
                    EXPECT_TRUE(Has("CMail/Ausgang/111111_1.ausg"));
                    rt::ui::PostAppEvent(rt::ui::kEventClose, {}, {}, w);
                  }});
}

TEST_P(DataDirectoryTableTest, WithoutADatverFieldTheDefaultStays) {
  // The table exists but has no DATVER field.
  rt::db::DbCreate(rt::Value("C:\\LUMO\\MWSTDAT"),
                   rt::Value(rt::Array{rt::Value(rt::Array{rt::Value("NAME"), rt::Value("C"),
                                                           rt::Value(10), rt::Value(0)})}));
  OpenDispatcher({[&](const Dialog& w) {
    // With no field to read, cDatver keeps its default C:\LUMO\.
    EXPECT_EQ(ctx_.cDatver, "C:\\LUMO\\");
    EXPECT_EQ(Text(ctx_.oMle1), "\r\nMailAusgang ist leer.");
    rt::ui::PostAppEvent(rt::ui::kEventClose, {}, {}, w);
  }});
}

// Each test runs once for each store that BothStores lists, named by StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, DataDirectoryTableTest, kalvento::testing::BothStores(),
                         kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::mail
