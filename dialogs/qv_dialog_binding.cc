// QVDialog: the controls bound to the current record, validation, the key
// handling of key controls and the notifications of the work area.
#include <algorithm>

#include "dialogs/qv_dialog.h"
#include "runtime/db/table_functions.h"
#include "runtime/methods.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/focus.h"
#include "tables/record_routines.h"

namespace kalvento::dialogs {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;

bool Contains(const std::vector<QVDialog::Control>& list, const QVDialog::Control& c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

void RequireControl(const QVDialog::Control& c, const char* method) {
  if (!c) throw rt::RuntimeError("data type error", std::string(method) + " erwartet ein Control");
}

// Empty in the runtime's sense: NIL, a text of blanks, 0, false, the empty
// date, an empty array.
bool IsEmpty(const rt::Value& v) {
  switch (v.type()) {
    case rt::Value::Type::kNil:
      return true;
    case rt::Value::Type::kText:
      return v.text().find_first_not_of(" \t\r\n") == std::string::npos;
    case rt::Value::Type::kNumber:
      return v.number() == 0;
    case rt::Value::Type::kLogical:
      return !v.logical();
    case rt::Value::Type::kDate:
      return v.date().empty();
    case rt::Value::Type::kArray:
      return v.array().empty();
    default:
      return false;
  }
}

// Selects a work area for the extent of a scope and the previous one again.
class AreaSelection {
 public:
  explicit AreaSelection(int area) : previous_(db::Select()) { db::DbSelectArea(rt::Value(area)); }
  ~AreaSelection() { db::DbSelectArea(rt::Value(previous_)); }
  AreaSelection(const AreaSelection&) = delete;
  AreaSelection& operator=(const AreaSelection&) = delete;

 private:
  int previous_;
};

}  // namespace

QVDialog& QVDialog::addEditControl(const Control& oXbp) {
  RequireControl(oXbp, "addEditControl");
  if (!Contains(editControls_, oXbp)) {
    editControls_.push_back(oXbp);
    addKeyControl(oXbp);
  }
  return *this;
}

QVDialog& QVDialog::addAppendControl(const Control& oXbp) {
  RequireControl(oXbp, "addAppendControl");
  if (!Contains(appendControls_, oXbp)) {
    appendControls_.push_back(oXbp);
    addKeyControl(oXbp);
  }
  return *this;
}

QVDialog& QVDialog::addKeyControl(const Control& oXbp) {
  RequireControl(oXbp, "addKeyControl");
  if (!Contains(keyControls_, oXbp)) {
    keyControls_.push_back(oXbp);
    oXbp->keyboard = keyboardBlock_;
  }
  return *this;
}

QVDialog& QVDialog::setDisplayFocus() {
  db::DbSelectArea(rt::Value(area_));
  if (!windowMenu.isNil()) rt::Send(windowMenu, "checkItem", {self()});
  if (currentControl) ui::SetAppFocus(currentControl);
  return *this;
}

QVDialog& QVDialog::keyHandler(int nKey, const Control& oXbp) {
  auto at = std::find(keyControls_.begin(), keyControls_.end(), oXbp);
  bool lHandled = HandleShortcut(nKey);
  if (lHandled || !oXbp || at == keyControls_.end()) return *this;
  // Enter keeps its own meaning in multi-line edits and list boxes.
  if (oXbp->isDerivedFrom("XbpMLE") || oXbp->isDerivedFrom("XbpListbox")) return *this;
  if (nKey != 13) return *this;
  const size_t n = keyControls_.size();
  size_t start = static_cast<size_t>(at - keyControls_.begin());
  size_t i = (start + 1) % n;
  while (i != start && !keyControls_[i]->IsEnabled()) i = (i + 1) % n;
  ui::SetAppFocus(keyControls_[i]);
  return *this;
}

void QVDialog::notify(int nEvent, int mp1, const rt::Value&) {
  if (nEvent != db::kDbNotifyEvent) return;
  db::DbSuspendNotifications();
  if (mp1 == db::kNotifyBeforeMove) {
    writeData();
  } else if (mp1 == db::kNotifySkipped || mp1 == db::kNotifyPositioned ||
             mp1 == db::kNotifyAppended) {
    readData();
  }
  db::DbResetNotifications();
}

void QVDialog::setAppendControls(bool enabled) {
  for (const Control& c : appendControls_) enabled ? c->enable() : c->disable();
}

void QVDialog::readData() {
  for (const Control& c : editControls_) c->setData();
  newTitle({self()});
  if (db::Eof()) {
    if (!appendMode_) setAppendControls(true);
    appendMode_ = true;
  } else if (appendMode_) {
    setAppendControls(false);
    appendMode_ = false;
  }
}

bool QVDialog::writeData() {
  AreaSelection selected(area_);
  if (db::Eof()) return false;
  std::vector<Control> aChanged;
  for (const Control& c : editControls_) {
    if (c->changed()) aChanged.push_back(c);
  }
  if (aChanged.empty()) return true;
  rt::Value recNo(db::RecNo());
  if (!db::DbRLock(recNo)) {
    ui::MsgBox("Datensatz ist zur Zeit gesperrt");
    return false;
  }
  db::DbSuspendNotifications();
  for (const Control& c : aChanged) {
    if (!c->validate()) {
      c->undo();
      continue;
    }
    if (!db::DbLocked()) db::DbRLock();
    c->getData();
  }
  db::DbCommit();
  db::DbRUnlock(rt::Value(db::RecNo()));
  if (appendMode_) {
    setAppendControls(false);
    appendMode_ = false;
    if (!contextMenu.isNil()) {
      rt::Send(contextMenu, "disableBottom");
      rt::Send(contextMenu, "enableEof");
    }
  }
  db::DbResumeNotifications();
  return true;
}

bool QVDialog::isIndexUnique(std::optional<int> nOrder, const rt::Value& xIndexValue) {
  int nOldOrder = db::OrdNumber();
  rt::Value nRecno(db::RecNo());
  if (IsEmpty(xIndexValue)) return true;
  // The check leaves the record as it found it: a record deleted before stays
  // deleted, and a lock the marking took is given back.
  bool wasDeleted = db::Deleted();
  bool wasLocked = db::DbLocked(nRecno);
  db::DbSuspendNotifications();
  db::OrdSetFocus(rt::Value(nOrder.value_or(nOldOrder)));
  // Marked deleted, the current record is hidden from the search while
  // deleted records are hidden, so only other records count.
  if (!wasDeleted) tables::Satzdelete();
  bool lUnique = !db::DbSeek(xIndexValue);
  db::OrdSetFocus(rt::Value(nOldOrder));
  db::DbGoto(nRecno);
  if (!wasDeleted) tables::Satzrecall();
  if (!wasLocked && db::DbLocked(nRecno)) db::DbRUnlock(nRecno);
  db::DbResetNotifications();
  return lUnique;
}

bool QVDialog::validateAll() {
  bool lValid = true;
  for (size_t i = 0; lValid && i < editControls_.size(); ++i) lValid = editControls_[i]->validate();
  return lValid;
}

}  // namespace kalvento::dialogs
