// The address book as its users meet it: each instance runs in a process of
// its own (a real window layer, offscreen), over one table in a shared folder,
// and is driven by events posted to its queue. The test process itself never
// starts the window layer; it only forks the instances and waits for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/kalvento-adressen/address_search.h"
#include "apps/kalvento-adressen/address_table.h"
#include "apps/kalvento-adressen/address_window.h"
#include "dialogs/dialog_settings.h"
#include "dialogs/window_scale.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_crt.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::adressen {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;
using db::testing::RunChild;
using db::testing::Signal;
using db::testing::TempDir;
using db::testing::WaitChild;
using rt::Value;

// One instance of the program inside a child process. Checks count failures
// (printed to standard error); the child's exit status is their number.
class Instance {
 public:
  // `tables`: the folder argument of the program (empty: the current one).
  Instance(const std::string& folder, const char* name, const std::string& tables = {})
      : name_(name) {
    if (::chdir(folder.c_str()) != 0) std::abort();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ui::EnsureWindowLayer();
    ui::FixDesktopSize(ui::Size{1024, 768});
    ui::SetBoxAnswerer([this](const ui::BoxRequest& r) {
      boxes.push_back(r.message);
      if (r.kind == ui::BoxRequest::Kind::kMessage) return ui::kAnswerOk;
      int answer = answers.empty() ? ui::kAnswerNo : answers.front();
      if (!answers.empty()) answers.pop_front();
      return answer;
    });
    RegisterAddressSearch();
    settings_.cSerieBM = "A";
    check(OpenAddressTable(tables), "the table opens");
    window = std::make_unique<AddressWindow>();
  }

  void check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", name_, what.c_str());
    ++failures;
  }
  template <class T>
  void expectEq(const T& actual, const T& expected, const std::string& what) {
    check(actual == expected, what);
  }

  // Replaces an edit's text as a user does: select all, then type.
  void type(const std::shared_ptr<ui::XbpPart>& edit, const std::string& text) {
    ui::PostAppEvent(ui::kEventKeyboard, Value(1), {}, edit);  // Ctrl+A
    for (unsigned char c : text) ui::PostAppEvent(ui::kEventKeyboard, Value(int(c)), {}, edit);
    window->handleQueued();
  }
  void key(const std::shared_ptr<ui::XbpPart>& to, int code) {
    ui::PostAppEvent(ui::kEventKeyboard, Value(code), {}, to);
  }
  void click(const std::shared_ptr<ui::XbpPart>& button) {
    ui::PostAppEvent(ui::kEventActivate, {}, {}, button);
    window->handleQueued();
  }
  // An edit's text without the blanks that pad the field.
  static std::string shown(const ui::XbpSLE& sle) {
    std::string s = qobject_cast<QLineEdit*>(sle.widget())->text().toStdString();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  static std::string field(int f) {
    std::string s = db::FieldGet(f).text();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The boxes shown since the last call.
  std::vector<std::string> takeBoxes() {
    std::vector<std::string> b = std::move(boxes);
    boxes.clear();
    return b;
  }

  std::unique_ptr<AddressWindow> window;
  std::vector<std::string> boxes;
  std::deque<int> answers;
  int failures = 0;

 private:
  const char* name_;
  dialogs::DialogSettings settings_;
  dialogs::DialogSettingsScope scope_{settings_};
  dialogs::WindowScale scale_{1.28, 1.28};  // a 1024 x 768 desktop
  dialogs::WindowScaleScope scaleScope_{scale_};
};

using Boxes = std::vector<std::string>;
const std::string kLocked = "Datensatz ist zur Zeit gesperrt";
const std::string kChangedElsewhere =
    "Die Adresse wurde inzwischen an einem anderen Platz ge\xE4ndert.\r\n"
    "Ihre \xC4nderungen trotzdem speichern? (Nein zeigt die andere Fassung.)";

// Both instances on one table: in the folder they run in, or on a drive whose
// tables live in the database.
class AdressenTwoUsersTest : public ::testing::TestWithParam<::kalvento::testing::Store> {};

TEST_P(AdressenTwoUsersTest, ARecordBeingSavedIsLockedForTheOtherAndNoEditIsLostWithoutAMessage) {
  TempDir dir;
  ::kalvento::testing::StoreDrive drive(GetParam(), 'T', dir.path());
  const std::string tables =
      GetParam() == ::kalvento::testing::Store::kFiles ? std::string() : drive.path("");
  Signal toA, toB;

  pid_t a = RunChild([&] {
    Instance in(dir.path(), "A", tables);
    AddressWindow& w = *in.window;
    toB.send('r');  // the table exists now
    in.expectEq(Instance::shown(*w.name), std::string("Albers"), "A starts on Albers");
    // Saving the town holds the record while B tries to save it too.
    rt::CodeBlock link = w.ort->dataLink;
    w.ort->dataLink = rt::CodeBlock([&, link](const rt::Args& args) {
      if (!args.empty()) {
        toB.send('s');
        toA.receive();
      }
      return link(args);
    });
    in.type(w.ort, "Kiel-Nord");
    in.click(w.saveButton);
    in.expectEq(Instance::field(kOrt), std::string("Kiel-Nord"), "A's town is saved");
    in.expectEq(in.takeBoxes(), Boxes{}, "A saves without a word");
    w.ort->dataLink = link;
    toB.send('d');

    toA.receive();  // B added an address
    in.click(w.lastButton);
    in.expectEq(Instance::shown(*w.name), std::string("Fischer"), "A sees B's new address");
    in.expectEq(Instance::shown(*w.nr), std::string("100006"), "with B's customer number");
    return in.failures;
  });

  pid_t b = RunChild([&] {
    toB.receive();
    Instance in(dir.path(), "B", tables);
    AddressWindow& w = *in.window;
    in.type(w.ort, "Flensburg");
    toB.receive();  // A is saving this record
    in.click(w.saveButton);
    in.expectEq(in.takeBoxes(), Boxes{kLocked}, "B is told the record is locked");
    in.expectEq(Instance::shown(*w.ort), std::string("Flensburg"), "B's edit stays");
    toA.send('c');

    toB.receive();  // A's save is done
    in.answers = {ui::kAnswerNo};
    in.click(w.saveButton);
    in.expectEq(in.takeBoxes(), Boxes{kChangedElsewhere}, "B is asked before saving over A");
    in.expectEq(Instance::shown(*w.ort), std::string("Kiel-Nord"), "No shows A's version");

    // A new address: the customer number must be unused, the postal code
    // five digits; nothing is appended until both hold.
    in.click(w.newButton);
    in.check(w.nr->IsEnabled(), "the customer number can be given for a new address");
    in.type(w.nr, "100001");
    in.type(w.name, "Fischer");
    in.type(w.plz, "2410");
    in.click(w.saveButton);
    in.expectEq(in.takeBoxes(), Boxes{"Die Kundennummer 100001 ist schon vergeben."},
                "a used number is refused");
    in.type(w.nr, "100006");
    in.click(w.saveButton);
    in.expectEq(in.takeBoxes(), Boxes{"Die Postleitzahl muss aus f\xFCnf Ziffern bestehen."},
                "a short postal code is refused");
    in.expectEq(db::LastRec(), 5.0, "nothing appended yet");
    in.type(w.plz, "24103");
    in.click(w.saveButton);
    in.expectEq(in.takeBoxes(), Boxes{}, "the new address is saved");
    in.expectEq(db::LastRec(), 6.0, "one address appended");
    in.expectEq(Instance::field(kName), std::string("Fischer"), "with its name");
    in.check(!w.nr->IsEnabled(), "the number is fixed once saved");
    toA.send('n');

    in.click(w.firstButton);
    in.expectEq(Instance::shown(*w.ort), std::string("Kiel-Nord"), "B sees A's town");
    return in.failures;
  });

  EXPECT_EQ(WaitChild(a), 0);
  EXPECT_EQ(WaitChild(b), 0);
}

// Three first starts at the same moment, no table yet: one table is made,
// whole, and each program uses it.
TEST_P(AdressenTwoUsersTest, FirstStartsAtTheSameMomentMakeOneTableThatAllUse) {
  TempDir dir;
  ::kalvento::testing::StoreDrive drive(GetParam(), 'T', dir.path());
  const std::string tables =
      GetParam() == ::kalvento::testing::Store::kFiles ? std::string() : drive.path("");
  Signal go;
  std::vector<pid_t> starts;
  for (int i = 0; i < 3; ++i) {
    starts.push_back(RunChild([&] {
      if (::chdir(dir.path().c_str()) != 0) return 100;
      go.receive();
      int failures = 0;
      ui::SetBoxAnswerer([&](const ui::BoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", r.message.c_str());
        ++failures;
        return ui::kAnswerNo;
      });
      ui::FixDesktopSize(ui::Size{800, 600});  // no window is shown
      dialogs::DialogSettings settings;
      settings.cSerieBM = "A";
      dialogs::DialogSettingsScope scope(settings);
      failures += OpenAddressTable(tables) ? 0 : 1;
      failures += db::LastRec() == 5 ? 0 : 1;
      db::OrdSetFocus(Value(1));
      failures += db::DbSeek(Value("100004")) && Instance::field(kName) == "D\xF6ring" ? 0 : 1;
      return failures;
    }));
  }
  for (size_t i = 0; i < starts.size(); ++i) go.send();
  for (pid_t start : starts) EXPECT_EQ(WaitChild(start), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, AdressenTwoUsersTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

TEST(AdressenTest, ShortcutsEnterAndTheSearchScreen) {
  TempDir dir;
  pid_t child = RunChild([&] {
    Instance in(dir.path(), "single");
    AddressWindow& w = *in.window;
    // Alt+W presses "Weiter", even from inside an edit.
    in.key(w.name, ui::kKeyAlt + ui::kKeyVirtual + 'W');
    w.handleQueued();
    in.expectEq(Instance::shown(*w.name), std::string("Brandt"), "Alt+W moves on");
    // Enter moves from the name to the first name.
    ui::SetAppFocus(w.name);
    in.key(w.name, ui::kKeyEnter);
    w.handleQueued();
    in.check(ui::SetAppFocus() == w.vorname, "Enter moves to the next field");

    // The search screen: "cl" and Enter in its field, then the list until Page
    // Down. F2, bound for the test, reads the list while it is shown.
    std::u16string listed;
    ui::SetKey(-1, rt::CodeBlock([&](const rt::Args&) {
      auto crt = ui::OutputCrt();
      for (int c = 1; c < 60; ++c) listed.push_back(crt->charAt(2, c));
      return Value();
    }));
    db::OrdSetFocus(Value(kOrderNumber));  // the search gives back the order it found
    ui::PostAppEvent(ui::kEventActivate, {}, {}, w.searchButton);
    for (int code : {int('c'), int('l'), ui::kKeyEnter, ui::kKeyVirtual + 0x71, ui::kKeyPageDown})
      ui::PostAppEvent(ui::kEventKeyboard, Value(code), {}, w.name);
    w.handleQueued();
    in.expectEq(listed,
                std::u16string(u"100003  Claasen, Maria                  26122 Oldenburg    "),
                "the search lists the matching address");
    in.expectEq(Instance::shown(*w.name), std::string("Brandt"), "the record is back");
    in.expectEq(db::OrdNumber(), kOrderNumber, "and the order");
    in.expectEq(Instance::field(kName), std::string("Brandt"), "the table stands on it");
    return in.failures;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

// The widget that has the keyboard now, as the window system has it once its
// events have run.
QWidget* KeyboardFocus() {
  QApplication::processEvents();
  return QApplication::focusWidget();
}

TEST(AdressenTest, TheKeyboardStaysInTheDialogThroughTenIconBarActions) {
  TempDir dir;
  pid_t child = RunChild([&] {
    Instance in(dir.path(), "keyboard");
    AddressWindow& w = *in.window;
    QWidget* dialog = w.dialog->widget();
    for (const auto& strip : {w.dialog->oLabel, w.dialog->oIconBar}) {
      QWidget* s = strip->widget();
      in.check(s->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus),
               "a label or icon bar takes no keyboard focus");
      in.check(s->windowType() == Qt::Tool, "it is a tool window");
      in.check(s->windowHandle() && s->windowHandle()->transientParent() == dialog->windowHandle(),
               "of the dialog");
    }
    // Each key typed where the keyboard is, as a person types it.
    struct Step {
      Qt::Key key;
      const char* name;
    };
    const Step steps[] = {{Qt::Key_W, "Brandt"}, {Qt::Key_W, "Claasen"}, {Qt::Key_Z, "Brandt"},
                          {Qt::Key_L, "Ehlers"},  {Qt::Key_Z, "D\xF6ring"}, {Qt::Key_E, "Albers"},
                          {Qt::Key_K, "Albers"},  {Qt::Key_W, "Brandt"},  {Qt::Key_A, "Brandt"},
                          {Qt::Key_W, "Claasen"}};
    for (const Step& step : steps) {
      QWidget* focus = KeyboardFocus();
      auto part = focus ? ui::PartOfWidget(focus) : nullptr;
      in.check(focus && focus->window() == dialog && part && part->isDerivedFrom("XbpSLE"),
               "a field of the dialog has the keyboard");
      if (!focus) break;
      QTest::keyClick(focus, step.key, Qt::AltModifier);
      w.handleQueued();
      in.expectEq(Instance::field(kName), std::string(step.name),
                  "Alt+" + std::string(1, char(step.key)) + " shows " + Instance::field(kName));
    }
    in.check(KeyboardFocus() && KeyboardFocus()->window() == dialog, "the keyboard is still there");
    in.check(QApplication::activeWindow() == dialog, "and the dialog is the active window");
    return in.failures;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

TEST(AdressenTest, AfterAMessageTheCursorStandsInTheFieldItNamesWithItsTextMarked) {
  TempDir dir;
  pid_t child = RunChild([&] {
    Instance in(dir.path(), "correction");
    AddressWindow& w = *in.window;
    QWidget* dialog = w.dialog->widget();
    // A message box takes the keyboard while it is shown; when it goes, the
    // window system makes the dialog the active window again.
    ui::SetBoxAnswerer([&](const ui::BoxRequest& r) {
      in.boxes.push_back(r.message);
      QWidget box;
      box.show();
      box.activateWindow();
      QApplication::processEvents();
      box.hide();
      dialog->activateWindow();
      QApplication::processEvents();
      return ui::kAnswerOk;
    });
    struct Case {
      std::shared_ptr<ui::XbpSLE> field;
      Qt::Key first;  // Alt+this before typing (Neu for a new address)
      const char* wrong;
      Qt::Key action;  // Alt+this with the wrong text
      const char* message;
      const char* right;
    };
    const Case cases[] = {
        {w.plz, Qt::Key_E, "2612", Qt::Key_W, "Die Postleitzahl muss aus f\xFCnf Ziffern bestehen.",
         "26123"},
        {w.nr, Qt::Key_N, "10001", Qt::Key_C, "Die Kundennummer besteht aus sechs Ziffern.",
         "100006"},
    };
    for (const Case& c : cases) {
      QTest::keyClick(KeyboardFocus(), c.first, Qt::AltModifier);
      w.handleQueued();
      const std::string before = Instance::shown(*w.name);
      ui::SetAppFocus(c.field);
      in.type(c.field, c.wrong);
      QTest::keyClick(KeyboardFocus(), c.action, Qt::AltModifier);
      w.handleQueued();
      in.expectEq(in.takeBoxes(), Boxes{c.message}, "the message");
      QWidget* focus = KeyboardFocus();
      in.check(focus == c.field->widget(), std::string("the cursor is in the field: ") + c.message);
      auto* edit = qobject_cast<QLineEdit*>(c.field->widget());
      in.check(edit->hasSelectedText() && edit->selectedText() == edit->text(), "its text marked");
      // The correction typed where the cursor is replaces the wrong text.
      if (focus) QTest::keyClicks(focus, c.right);
      w.handleQueued();
      in.expectEq(Instance::shown(*c.field), std::string(c.right), "the field is corrected");
      in.expectEq(Instance::shown(*w.name), before, "the name is untouched");
    }
    return in.failures;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

// ADRESSEN.DBF as the address book wrote it before the contact page (no
// TELEFON, no EMAIL): two addresses with notes, both indexes. `folder` ends
// with its separator ("/tmp/x/", "T:\\").
void WriteOlderTable(const std::string& folder) {
  auto def = [](const char* name, const char* type, int length) {
    return Value(rt::Array{Value(name), Value(type), Value(length), Value(0)});
  };
  const std::string table = folder + "ADRESSEN.DBF";
  db::DbCreate(Value(table),
               Value(rt::Array{def("ADRNR", "C", 6), def("NAME", "C", 30), def("VORNAME", "C", 20),
                               def("STRASSE", "C", 30), def("PLZ", "C", 5), def("ORT", "C", 25),
                               def("AKTIV", "L", 1), def("NOTIZ", "M", 10)}));
  db::DbUseArea(Value(true), {}, Value(table), Value("ALT"), Value(false));
  const char* rows[][3] = {{"200002", "Zander", ""}, {"200001", "Meyer", "Ruft abends an.\r\nNie vor 18 Uhr."}};
  for (const auto& row : rows) {
    db::DbAppend();
    db::FieldPut(kAdrNr, Value(row[0]));
    db::FieldPut(kName, Value(row[1]));
    db::FieldPut(kAktiv, Value(true));
    db::FieldPut(kNotiz, Value(row[2]));
  }
  db::DbCommit();
  db::OrdCreate(Value(folder + "ADRNR.NTX"), {}, Value("ADRNR"), {}, Value(true));
  db::OrdCreate(Value(folder + "ADRNAME.NTX"), {}, Value("UPPER(NAME)"));
  db::DbCloseArea();
}

// An older table in the folder the program runs in, or on a drive whose
// tables live in the database.
class AdressenUpgradeTest : public ::testing::TestWithParam<::kalvento::testing::Store> {
 protected:
  bool files() const { return GetParam() == ::kalvento::testing::Store::kFiles; }
  // Where the tables are, as the program is told (empty: the current folder).
  std::string tables() const { return files() ? std::string() : drive_.path(""); }
  // The same folder as a prefix of table names.
  std::string prefix() const { return files() ? dir_.path() + "/" : drive_.path(""); }
  bool tableExists(const std::string& name) const {
    return db::TableStoreExists(db::LocateTable(prefix() + name, ".dbf"));
  }

  TempDir dir_;
  ::kalvento::testing::StoreDrive drive_{GetParam(), 'T', dir_.path()};
};

TEST_P(AdressenUpgradeTest, AnOlderTableGainsTheContactFieldsInPlaceWithItsAddressesAndNotes) {
  pid_t child = RunChild([&] {
    WriteOlderTable(prefix());
    Instance in(dir_.path(), "upgrade", tables());
    AddressWindow& w = *in.window;
    in.expectEq(db::FieldPos("TELEFON"), int(kTelefon), "the telephone field is added");
    in.expectEq(db::FieldPos("EMAIL"), int(kEmail), "the e-mail field is added");
    in.expectEq(db::LastRec(), 2.0, "both addresses are kept");
    in.expectEq(Instance::shown(*w.name), std::string("Meyer"), "in name order (the index is new)");
    in.expectEq(db::FieldGet(kNotiz).text(), std::string("Ruft abends an.\r\nNie vor 18 Uhr."),
                "with its note");
    in.check(tableExists("ADRESSENk"), "the old table is kept beside");
    in.check(files() || std::filesystem::is_empty(dir_.path()), "no table goes into the folder");

    // The contact page is behind until Alt+K brings it forward.
    in.check(w.contactPage->minimized() && !w.telefon->IsVisible(), "the address page is in front");
    in.key(w.name, ui::kKeyAlt + ui::kKeyVirtual + 'K');
    w.handleQueued();
    in.check(!w.contactPage->minimized() && w.addressPage->minimized(), "Alt+K shows the contacts");
    in.check(w.telefon->IsVisible() && !w.name->IsVisible(), "with their fields only");
    in.type(w.telefon, "0431 998877");
    in.click(w.saveButton);
    in.expectEq(in.takeBoxes(), Boxes{}, "the number is saved without a word");
    in.expectEq(Instance::field(kTelefon), std::string("0431 998877"), "into the new field");
    db::OrdSetFocus(Value(kOrderNumber));
    in.check(db::DbSeek(Value("200002")) && Instance::field(kName) == "Zander",
             "the number index finds every address");
    return in.failures;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

TEST_P(AdressenUpgradeTest, AnOlderTableInUseElsewhereIsLeftAsItIsWithAMessage) {
  pid_t child = RunChild([&] {
    if (::chdir(dir_.path().c_str()) != 0) return 100;
    WriteOlderTable(prefix());
    db::DbUseArea(Value(true), {}, Value(prefix() + "ADRESSEN.DBF"), Value("ANDERER"), Value(true));
    const int other = db::Select();
    std::vector<std::string> boxes;
    ui::SetBoxAnswerer([&](const ui::BoxRequest& r) {
      boxes.push_back(r.message);
      return ui::kAnswerOk;
    });
    ui::FixDesktopSize(ui::Size{800, 600});  // no window is shown
    dialogs::DialogSettings settings;
    settings.cSerieBM = "A";
    dialogs::DialogSettingsScope scope(settings);
    int failures = 0;
    failures += OpenAddressTable(tables()) ? 1 : 0;
    failures += boxes.size() == 1 && boxes[0].find("Telefon und E-Mail") != std::string::npos ? 0 : 1;
    db::DbSelectArea(Value(other));
    failures += db::FCount() == 8 && db::LastRec() == 2 ? 0 : 1;
    failures += tableExists("ADRESSENk") ? 1 : 0;
    return failures;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, AdressenUpgradeTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::adressen
