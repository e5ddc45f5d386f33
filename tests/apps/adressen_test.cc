// The address book as its users meet it: each instance runs in a process of
// its own (a real window layer, offscreen), over one table in a shared folder,
// and is driven by events posted to its queue. The test process itself never
// starts the window layer; it only forks the instances and waits for them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "apps/kalvento-adressen/address_search.h"
#include "apps/kalvento-adressen/address_table.h"
#include "apps/kalvento-adressen/address_window.h"
#include "dialogs/dialog_settings.h"
#include "dialogs/window_scale.h"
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
  explicit Instance(const std::string& folder, const char* name) : name_(name) {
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
    check(OpenAddressTable(), "the table opens");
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

TEST(AdressenTwoUsersTest, ARecordBeingSavedIsLockedForTheOtherAndNoEditIsLostWithoutAMessage) {
  TempDir dir;
  Signal toA, toB;

  pid_t a = RunChild([&] {
    Instance in(dir.path(), "A");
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
    Instance in(dir.path(), "B");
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

}  // namespace
}  // namespace kalvento::adressen
