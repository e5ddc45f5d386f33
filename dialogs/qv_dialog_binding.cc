// QVDialog: the controls bound to the current record, validation, the key
// handling of key controls and the notifications of the work area.
#include <algorithm>

#include "dialogs/qv_dialog.h"
#include "runtime/db/store/table_store.h"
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

// isIndexUnique's changes to the work area, undone in reverse order: by
// restore() on the normal way, letting its errors through; by the destructor
// after an error, whose error is then the one to see.
class UniqueSearchScope {
 public:
  UniqueSearchScope(int order, const rt::Value& recNo)
      : order_(order),
        recNo_(recNo),
        wasDeleted_(db::Deleted()),
        wasLocked_(db::DbLocked(recNo)) {
    db::DbSuspendNotifications();
  }
  UniqueSearchScope(const UniqueSearchScope&) = delete;
  UniqueSearchScope& operator=(const UniqueSearchScope&) = delete;
  ~UniqueSearchScope() {
    if (restored_) return;
    // Each step tried on its own; the mark is taken back only from the
    // record it was set on.
    auto attempt = [](auto step) {
      try {
        step();
        return true;
      } catch (const rt::RuntimeError&) {
        return false;
      }
    };
    attempt([this] { db::OrdSetFocus(rt::Value(order_)); });
    if (attempt([this] { db::DbGoto(recNo_); }) && marked_) attempt([] { tables::Satzrecall(); });
    attempt([this] { releaseTakenLock(); });
    db::DbResetNotifications();
  }

  // Marked deleted, the current record is hidden from the search while
  // deleted records are hidden, so only other records count. A record
  // deleted before stays as it is.
  void hideCurrentRecord() {
    if (wasDeleted_) return;
    marked_ = true;
    tables::Satzdelete();
  }

  // The record as it was found: order, position, deleted mark, and a lock
  // the marking took given back.
  void restore() {
    restored_ = true;
    db::OrdSetFocus(rt::Value(order_));
    db::DbGoto(recNo_);
    if (marked_) tables::Satzrecall();
    releaseTakenLock();
    db::DbResetNotifications();
  }

 private:
  void releaseTakenLock() {
    if (!wasLocked_ && db::DbLocked(recNo_)) db::DbRUnlock(recNo_);
  }

  int order_;
  rt::Value recNo_;
  bool wasDeleted_;
  bool wasLocked_;
  bool marked_ = false;
  bool restored_ = false;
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
  // The deleted mark as this dialog knows the record: as loaded, or as marked
  // here since.
  const bool deletedHere = db::Deleted();
  bool suspended = false;
  try {
    if (!db::DbRLock(recNo)) {
      ui::MsgBox("Datensatz ist zur Zeit gesperrt");
      return false;
    }
    // Written into a record another user deleted meanwhile, the edits would be
    // lost from sight while deleted records are hidden. The user keeps them.
    if (!deletedHere && db::DeletedOnDisk()) {
      db::DbRUnlock(recNo);
      ui::MsgBox("Der Datensatz wurde inzwischen an einem anderen Platz gelöscht.");
      return false;
    }
    db::DbSuspendNotifications();
    suspended = true;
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
  } catch (const db::TableUnavailable& e) {
    // The database could not take the change now (its server was away, or
    // another program holds the record in SQL): the edits stay in the
    // window, to be saved again.
    if (suspended) db::DbResumeNotifications();
    try {
      db::DbRUnlock(recNo);
    } catch (const db::TableUnavailable&) {
    }
    ui::MsgBox(e.description() + "\r\n(" + e.operation() + ")");
    return false;
  }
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
  const int order = nOrder.value_or(nOldOrder);
  // A search that cannot run (no such order, the natural order, a key of
  // another type) is refused before the record is marked.
  db::RequireSeekable(order, xIndexValue);
  UniqueSearchScope scope(nOldOrder, nRecno);
  db::OrdSetFocus(rt::Value(order));
  scope.hideCurrentRecord();
  bool lUnique = !db::DbSeek(xIndexValue);
  scope.restore();
  return lUnique;
}

bool QVDialog::validateAll() {
  bool lValid = true;
  for (size_t i = 0; lValid && i < editControls_.size(); ++i) lValid = editControls_[i]->validate();
  return lValid;
}

}  // namespace kalvento::dialogs
