#include "apps/kalvento-adressen/address_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "apps/kalvento-adressen/address_table.h"
#include "dialogs/confirm_box_neu.h"
#include "dialogs/run_win.h"
#include "runtime/db/table_functions.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/xbp_static.h"

namespace kalvento::adressen {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;
using rt::Args;
using rt::Value;
using ui::Point;
using ui::Size;

constexpr const char* kTitle = "Adressen";
constexpr int kFieldCount = kEmail;
// The window's outer size.
constexpr double kWidth = 600;
constexpr double kHeight = 460;

// The text typed into an edit, before anything is written back.
std::string Typed(const ui::XbpSLE& sle) {
  auto* edit = qobject_cast<QLineEdit*>(sle.widget());
  std::string s = edit ? edit->text().toStdString() : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

bool Digits(const std::string& s, size_t count) {
  return s.size() == count &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

rt::CodeBlock FieldLink(int field) {
  return rt::CodeBlock([field](const Args& a) {
    return a.empty() ? db::FieldGet(field) : db::FieldPut(field, a[0]);
  });
}

Value AsValue(const std::shared_ptr<rt::Object>& object) { return Value(object); }

}  // namespace

AddressWindow::AddressWindow() { build(); }

AddressWindow::~AddressWindow() {
  for (auto w : {dialog->oLabel, dialog->oIconBar}) {
    if (w) w->destroy();
  }
  dialog->destroy();
}

// --- building ---------------------------------------------------------------

void AddressWindow::build() {
  // Centred on the screen, its frame included.
  const Size desk = ui::AppDesktop()->currentSize();
  dialog = dialogs::QVDialog::New(nullptr, nullptr,
                                  Point{std::floor((desk.width - kWidth) / 2),
                                        std::floor((desk.height - kHeight) / 2)},
                                  Size{kWidth, kHeight});
  dialog->title = kTitle;
  dialog->create();
  dialog->newTitle = rt::CodeBlock([this](const Args&) {
    loaded_ = recordNow();
    if (db::Eof()) {
      dialog->setTitle(std::string(kTitle) + " - neue Adresse");
    } else {
      dialog->setTitle(std::string(kTitle) + " - " + db::FieldGet(kAdrNr).text() + " " +
                       Trimmed(db::FieldGet(kName).text()));
    }
    return Value();
  });
  // The close box saves first (or asks) instead of dropping the edits.
  dialog->close = rt::CodeBlock([this](const Args&) {
    close();
    return Value();
  });

  // The band below the title bar stays free for the icon bar. The two pages
  // lie on each other, their tabs side by side.
  addressPage = addPage("~Anschrift", 0, 80);
  contactPage = addPage("~Kontakt", 20, 60);
  const double top = addressPage->drawingArea()->currentSize().height;

  nr = addField(*addressPage, "Kunden-Nr.", kAdrNr, 125, top - 35, 80, 6);
  name = addField(*addressPage, "Na~me", kName, 125, top - 65, 250, 30);
  vorname = addField(*addressPage, "~Vorname", kVorname, 125, top - 95, 200, 20);
  strasse = addField(*addressPage,
                     "St~ra\xDF"
                     "e",
                     kStrasse, 125, top - 125, 250, 30);
  plz = addField(*addressPage, "~PLZ", kPlz, 125, top - 155, 60, 5);
  ort = addField(*addressPage, "~Ort", kOrt, 245, top - 155, 200, 25);
  // The customer number is given once, for a new address.
  dialog->addAppendControl(nr);
  if (!dialog->appendMode()) nr->disable();

  aktiv = std::make_shared<ui::XbpCheckBox>(addressPage->drawingArea(), nullptr,
                                            Point{125, top - 185}, Size{200, 22});
  aktiv->setCaption(Value("K~unde ist aktiv"));
  aktiv->dataLink = FieldLink(kAktiv);
  aktiv->create();
  dialog->addEditControl(aktiv);

  auto notizLabel = std::make_shared<ui::XbpStatic>(addressPage->drawingArea(), nullptr,
                                                    Point{10, top - 215}, Size{110, 22});
  notizLabel->setCaption(Value("No~tiz"));
  notizLabel->create();
  notiz = std::make_shared<ui::XbpMle>(addressPage->drawingArea(), nullptr, Point{125, 10},
                                       Size{430, top - 205});
  notiz->dataLink = FieldLink(kNotiz);
  notiz->create();
  dialog->addEditControl(notiz);

  telefon = addField(*contactPage, "Tele~fon", kTelefon, 125, top - 35, 200, 20);
  email = addField(*contactPage, "E-Ma~il", kEmail, 125, top - 65, 330, 40);
  // A page brought forward (its tab clicked, Alt with its letter) gives the
  // keyboard to its first field: the page itself hears no shortcuts.
  addressPage->activate = rt::CodeBlock([this](const Args&) {
    ui::SetAppFocus(name);
    return Value();
  });
  contactPage->activate = rt::CodeBlock([this](const Args&) {
    ui::SetAppFocus(telefon);
    return Value();
  });

  checks_ = {
      {nr,
       [this] {
         std::string typed = Typed(*nr);
         if (!Digits(typed, 6)) return std::string("Die Kundennummer besteht aus sechs Ziffern.");
         if (dialog->appendMode() && !dialog->isIndexUnique(kOrderNumber, Value(typed)))
           return "Die Kundennummer " + typed + " ist schon vergeben.";
         return std::string();
       }},
      {name,
       [this] {
         return Typed(*name).empty() ? std::string("Bitte einen Namen eingeben.") : std::string();
       }},
      {plz,
       [this] {
         std::string typed = Typed(*plz);
         return typed.empty() || Digits(typed, 5)
                    ? std::string()
                    : std::string("Die Postleitzahl muss aus f\xFCnf Ziffern bestehen.");
       }},
  };
  for (const Check& c : checks_) {
    auto problem = c.problem;
    c.control->validateBlock =
        rt::CodeBlock([problem](const Args&) { return Value(problem().empty()); });
  }

  dialog->AddLabel("Adressbuch");
  buildIconBar();
  dialog->InitShortCuts(*dialog->drawingArea());
  dialog->InitShortCuts(*dialog->oIconBar->drawingArea());
  dialog->readData();
  // The cursor comes back to the field the user was in whenever the window
  // becomes active again (after a message, a question, the search screen).
  dialog->currentControl = name;
  QObject::connect(qApp, &QApplication::focusChanged, dialog->widget(),
                   [this](QWidget*, QWidget* now) {
                     auto part = now ? ui::PartOfWidget(now) : nullptr;
                     if (!part) return;
                     const auto& controls = dialog->editControls();
                     if (std::find(controls.begin(), controls.end(), part) != controls.end())
                       dialog->currentControl = part;
                   });
  ui::SetAppFocus(name);
}

std::shared_ptr<dialogs::QVTabPage> AddressWindow::addPage(const char* caption, double preOffset,
                                                          double postOffset) {
  auto page = dialogs::QVTabPage::New(dialog->drawingArea(), nullptr, Point{8, 8}, Size{578, 380});
  page->setCaption(Value(caption));
  page->preOffset = preOffset;
  page->postOffset = postOffset;
  // The tab as high as its caption needs, underline included.
  page->tabHeight = std::max(dialogs::kTabBand, QFontMetrics(QApplication::font()).height() + 6);
  page->create();
  return page;
}

std::shared_ptr<ui::XbpSLE> AddressWindow::addField(dialogs::QVTabPage& page, const char* caption,
                                                    int field, double x, double y, double width,
                                                    int length) {
  // A label's shortcut focuses the control created right after it.
  auto label = std::make_shared<ui::XbpStatic>(page.drawingArea(), nullptr,
                                               Point{x == 125 ? 10.0 : x - 45, y},
                                               Size{x == 125 ? 110.0 : 40, 22});
  label->setCaption(Value(caption));
  label->create();
  auto sle =
      std::make_shared<ui::XbpSLE>(page.drawingArea(), nullptr, Point{x, y}, Size{width, 22});
  sle->bufferLength = length;
  sle->dataLink = FieldLink(field);
  sle->create();
  dialog->addEditControl(sle);
  return sle;
}

void AddressWindow::buildIconBar() {
  dialog->AddIconBar();
  firstButton = addButton("|< ~Erster", 0, &AddressWindow::first);
  previousButton = addButton(
      "< ~Zur\xFC"
      "ck",
      1, &AddressWindow::previous);
  nextButton = addButton("~Weiter >", 2, &AddressWindow::next);
  lastButton = addButton("~Letzter >|", 3, &AddressWindow::last);
  newButton = addButton("~Neu", 4, &AddressWindow::newRecord);
  searchButton = addButton("~Suchen", 5, [](AddressWindow& w) {
    w.search();
    return true;
  });
  saveButton = addButton("Spei~chern", 6, &AddressWindow::save);
}

std::shared_ptr<ui::XbpPushButton> AddressWindow::addButton(
    const char* caption, int slot, const std::function<bool(AddressWindow&)>& action) {
  auto area = dialog->oIconBar->drawingArea();
  const double height = area->currentSize().height;
  auto button = std::make_shared<ui::XbpPushButton>(area, nullptr, Point{2.0 + slot * 82, 0},
                                                    Size{80, height});
  button->setCaption(Value(caption));
  button->activate = rt::CodeBlock([this, action](const Args&) {
    action(*this);
    return Value();
  });
  button->create();
  return button;
}

// --- the loop -----------------------------------------------------------------

bool AddressWindow::open() const { return dialog->status() == ui::kStatusCreate; }

// Takes the next event (waiting for one) and hands it to its addressee;
// Enter on a button presses it.
void AddressWindow::dispatchNext() {
  Value mp1, mp2;
  std::shared_ptr<ui::XbpPart> addressee;
  int event = ui::AppEvent(mp1, mp2, addressee);
  if (event == ui::kEventKeyboard && mp1 == Value(ui::kKeyEnter) && addressee &&
      addressee->isDerivedFrom("XbpPushButton")) {
    ui::PostAppEvent(ui::kEventActivate, {}, {}, addressee);
  }
  if (addressee) addressee->handleEvent(event, mp1, mp2);
}

bool AddressWindow::handleQueued() {
  while (open() && ui::PendingAppEvents() > 0) dispatchNext();
  return open();
}

void AddressWindow::run() {
  while (open()) dispatchNext();
}

// --- actions ------------------------------------------------------------------

bool AddressWindow::move(void (*step)()) {
  if (!saveChanges()) return false;
  step();
  return true;
}

bool AddressWindow::first() {
  return move([] { db::DbGoTop(); });
}

bool AddressWindow::previous() {
  return move([] {
    if (db::Eof()) {
      db::DbGoBottom();
    } else {
      db::DbSkip(Value(-1));
    }
  });
}

bool AddressWindow::next() {
  // Beyond the last address the window stays on the last one; "Neu" makes a
  // new one.
  return move([] {
    db::DbSkip(Value(1));
    if (db::Eof()) db::DbGoBottom();
  });
}

bool AddressWindow::last() {
  return move([] { db::DbGoBottom(); });
}

bool AddressWindow::newRecord() {
  if (!move([] {
        db::DbGoBottom();
        db::DbSkip(Value(1));
      })) {
    return false;
  }
  ui::SetAppFocus(nr);
  return true;
}

void AddressWindow::search() {
  if (!saveChanges()) return;
  dialogs::RunWin(AsValue(ui::ThreadObject()), "AdressSuche",
                  Value(rt::Array{Value(70), Value(20)}), Value(rt::Array{Value(0), Value(0)}),
                  "Adresse suchen");
}

bool AddressWindow::save() { return saveChanges(); }

bool AddressWindow::close() {
  if (!saveChanges() &&
      dialogs::ConfirmBoxNeu(dialog,
                             "Die \xC4nderungen gehen verloren. Trotzdem schlie\xDF"
                             "en?",
                             kTitle, ui::kBoxYesNo, ui::kBoxQuestion) != ui::kAnswerYes) {
    return false;
  }
  for (auto w : {dialog->oLabel, dialog->oIconBar}) {
    if (w) w->destroy();
  }
  dialog->destroy();
  return true;
}

// --- saving -------------------------------------------------------------------

bool AddressWindow::anythingChanged() const {
  const auto& controls = dialog->editControls();
  return std::any_of(controls.begin(), controls.end(), [](const auto& c) { return c->changed(); });
}

bool AddressWindow::validateWithMessage() {
  for (const Check& c : checks_) {
    if (!c.control->IsEnabled()) continue;
    std::string problem = c.problem();
    if (!problem.empty()) {
      // The correction goes into the field the message names: the cursor
      // stands there once the message is gone, its text marked, so that
      // typing replaces it. The window becoming active again after the
      // message puts the focus on currentControl: it names that field too.
      dialog->currentControl = c.control;
      ui::MsgBox(problem, kTitle);
      ui::SetAppFocus(c.control);
      if (auto* edit = qobject_cast<QLineEdit*>(c.control->widget())) edit->selectAll();
      return false;
    }
  }
  return true;
}

bool AddressWindow::saveChanges() {
  if (!anythingChanged()) return true;
  if (!validateWithMessage()) return false;
  return db::Eof() ? saveNew() : saveExisting();
}

bool AddressWindow::saveNew() {
  // Appending moves the pointer; the dialog must not reload the blank record
  // over what was typed.
  db::DbSuspendNotifications();
  db::DbAppend();
  const bool appended = !db::NetErr();
  db::DbResumeNotifications();
  if (!appended) {
    ui::MsgBox("Die Adresse kann gerade nicht angelegt werden, bitte gleich noch einmal speichern.",
               kTitle);
    return false;
  }
  if (!dialog->writeData()) return false;
  dialog->readData();
  return true;
}

bool AddressWindow::saveExisting() {
  const Value recno(db::RecNo());
  // The lock makes the record be read again: what another user saved since
  // this window showed it becomes visible here.
  if (!db::DbRLock(recno)) return dialog->writeData();  // tells the user it is locked
  if (recordNow() != loaded_) {
    int answer = dialogs::ConfirmBoxNeu(
        dialog,
        "Die Adresse wurde inzwischen an einem anderen Platz ge\xE4ndert.\r\n"
        "Ihre \xC4nderungen trotzdem speichern? (Nein zeigt die andere Fassung.)",
        kTitle, ui::kBoxYesNo, ui::kBoxQuestion);
    if (answer != ui::kAnswerYes) {
      db::DbRUnlock(recno);
      dialog->readData();
      return false;
    }
  }
  if (!dialog->writeData()) return false;
  dialog->readData();
  return true;
}

std::vector<Value> AddressWindow::recordNow() const {
  std::vector<Value> fields;
  for (int f = 1; f <= kFieldCount; ++f) fields.push_back(db::FieldGet(f));
  return fields;
}

}  // namespace kalvento::adressen
