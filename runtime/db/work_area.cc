/*
 * Implements WorkArea, a cursor over one open TableStore with a one-record buffer, plus the
 * program-wide EngineSettings. Reads are lazy: positioning sets recNo_ and stale_, and rec() reads
 * the record only when it is needed. Changes go into record_ under dirty_. Moves and commits call
 * flush() first, and unlocks call writeBuffer(), which writes the record and its changed index
 * keys in one journal operation. Navigation follows natural record order or the focused
 * IndexOrder, whose file cursor is tracked by cursorOnRecord_, and records hidden() reports are
 * stepped over after each move. Held record locks are kept in a local set that forgetLostLocks()
 * drops when it is out of date; exclusive tables never ask the store for locks.
 */
#include "runtime/db/work_area.h"

#include <algorithm>

#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db {

// A single instance for the whole program, unlike the per-thread work areas.
EngineSettings& Settings() {
  static EngineSettings settings;
  return settings;
}

// A record of the table seen as a RecordSource (key evaluation of records other
// than the current buffer).
class WorkArea::View : public RecordSource {
 public:
  // The view borrows the table and the record text and copies neither, so it must not outlive the
  // string it was built from.
  View(const TableStore& table, std::string_view record, uint32_t recNo)
      : table_(table), record_(record), recNo_(recNo) {}
  int fieldIndex(std::string_view name) const override { return table_.fieldIndex(name); }
  Value fieldValue(int index) const override {
    return table_.decodeField(index, record_, recNo_);
  }
  char fieldType(int index) const override {
    return table_.fields()[static_cast<size_t>(index)].type;
  }
  int fieldLength(int index) const override {
    return table_.fields()[static_cast<size_t>(index)].length;
  }
  int fieldDecimals(int index) const override {
    return table_.fields()[static_cast<size_t>(index)].decimals;
  }
  uint32_t recNo() const override { return recNo_; }
  // The first byte of a record is its deletion mark, '*' for deleted.
  bool deleted() const override { return record_[0] == '*'; }

 private:
  const TableStore& table_;
  std::string_view record_;
  uint32_t recNo_;
};

// A non-empty table starts on record 1 without reading it yet. An empty one starts at end of file
// with bof_ also true.
WorkArea::WorkArea(int number, std::string alias, std::unique_ptr<TableStore> table)
    : number_(number), alias_(std::move(alias)), table_(std::move(table)) {
  bof_ = false;
  if (table_->recordCount() > 0) {
    load(1);
  } else {
    toEof();
    bof_ = true;
  }
}

WorkArea::~WorkArea() {
  try {
    // Writes a still-pending change so that dropping the area does not lose it.
    flush();
  } catch (const RuntimeError&) {
    // Destruction cannot report; close() and commit() are where errors surface.
  }
}

void WorkArea::close() {
  // Clients are told before the final commit, while the area still holds its record.
  notify(kNotifyClosing);
  commit();
}

Value WorkArea::fieldValue(int index) const {
  return table_->decodeField(index, rec(), recNo_);
}

// A const accessor that may read from disk. It fills the buffer only when a move has marked it
// stale and returns the buffer itself, so callers may modify it.
std::string& WorkArea::rec() const {
  if (stale_) {
    table_->readRecord(recNo_, &record_);
    stale_ = false;
  }
  return record_;
}
char WorkArea::fieldType(int index) const {
  return table_->fields()[static_cast<size_t>(index)].type;
}
int WorkArea::fieldLength(int index) const {
  return table_->fields()[static_cast<size_t>(index)].length;
}
int WorkArea::fieldDecimals(int index) const {
  return table_->fields()[static_cast<size_t>(index)].decimals;
}

Value WorkArea::fieldGet(int index) const {
  if (index < 0 || index >= static_cast<int>(table_->fields().size()))
    throw RuntimeError("Feldnummer außerhalb der Tabelle",
                       alias_ + ": " + std::to_string(index + 1));
  return table_->decodeField(index, rec(), recNo_);
}

void WorkArea::fieldPut(int index, const Value& value) {
  if (index < 0 || index >= static_cast<int>(table_->fields().size()))
    throw RuntimeError("Feldnummer außerhalb der Tabelle",
                       alias_ + ": " + std::to_string(index + 1));
  // Writing at end of file is refused. On a shared table the record must also be locked first.
  if (eof_) throw RuntimeError("Schreiben am Dateiende nicht möglich", alias_);
  if (!table_->exclusive() && !locked(recNo_))
    throw RuntimeError("Satz nicht gesperrt",
                       alias_ + ": Satz " + std::to_string(recNo_) + " vor dem Schreiben sperren");
  // encodeField writes into record_ directly, so a stale buffer is read first; otherwise the
  // untouched fields would keep whatever the buffer held before.
  rec();
  markDirty();
  // encodeField checks and formats the value before it touches the record, so a
  // refused value leaves the record as it was.
  table_->encodeField(index, value, &record_);
}

void WorkArea::markDirty() {
  // The old keys are taken once, at the first change since the last write, so writeBuffer compares
  // the keys on disk with the final ones. New exclusive records skip this because they are
  // inserted, not moved.
  if (dirty_) return;
  if (!isNew_ && !orders_.empty()) oldKeys_ = keysOf(rec(), recNo_);
  dirty_ = true;
}

// Evaluates every order's expression on the given record; result i belongs to orders_[i].
std::vector<std::string> WorkArea::keysOf(std::string_view record, uint32_t recNo) const {
  std::vector<std::string> keys;
  keys.reserve(orders_.size());
  View view(*table_, record, recNo);
  for (const IndexOrder& o : orders_)
    keys.push_back(EncodeKey(o.expression.Evaluate(view), o.spec));
  return keys;
}

void WorkArea::flush() {
  if (writeBuffer()) table_->endChange();
}

// There are three write paths. An exclusive pending append is appended and learns its number. New
// records, shared appends and records with a changed flag are written whole. Anything else writes
// only the fields, leaving the flag as stored.
bool WorkArea::writeBuffer() {
  if (!dirty_) return false;
  // The record and its index entries change together or not at all.
  JournalScope operation(table_->journal());
  if (pendingAppend_) {
    uint32_t n = table_->appendRecord(record_);
    recNo_ = n;
    pendingAppend_ = false;
  } else if (isNew_ || appended_ || flagChanged_) {
    table_->writeRecord(recNo_, record_);
  } else {
    // The deletion flag stays as it is on disk: another user may have set it.
    table_->writeFields(recNo_, record_);
  }
  flagChanged_ = false;
  if (!orders_.empty()) {
    std::vector<std::string> keys = keysOf(record_, recNo_);
    // New records get fresh entries; others move only the keys that changed. For example, an order
    // on NAME changing from "SMITH" to "JONES" moves that one entry. The bounds test covers
    // oldKeys_ being empty when no orders existed at markDirty time.
    for (size_t i = 0; i < orders_.size(); ++i) {
      TableOrder& file = *orders_[i].file;
      if (isNew_) {
        file.insert(keys[i], recNo_);
      } else if (i < oldKeys_.size() && oldKeys_[i] != keys[i]) {
        moveEntry(file, oldKeys_[i], keys[i]);
        // The index cursor no longer sits on this record's entry, so the next index step must
        // relocate it.
        cursorOnRecord_ = false;
      }
    }
  }
  dirty_ = false;
  isNew_ = false;
  appended_ = false;
  oldKeys_.clear();
  return true;
}

void WorkArea::moveEntry(TableOrder& file, const std::string& from, const std::string& to) {
  // One hold of the index lock across both steps: no other user ever finds the
  // record under neither key.
  file.lock();
  try {
    file.remove(from, recNo_);
    file.insert(to, recNo_);
  } catch (...) {
    file.unlock();
    throw;
  }
  file.unlock();
}

uint32_t WorkArea::lastRec() {
  // A shared table re-reads its count to see other users' appends. A pending exclusive append adds
  // one: 10 stored records give 11.
  if (!table_->exclusive() && !pendingAppend_) table_->refreshCount();
  return table_->recordCount() + (pendingAppend_ ? 1 : 0);
}

void WorkArea::load(uint32_t n) {
  // The count is refreshed only when n lies past the known count on a shared table, so a record
  // another user appended is still reachable. Record 0, or a number still past the end, goes to
  // end of file. The record itself is not read here.
  if (n >= 1 && n > table_->recordCount() && !table_->exclusive()) table_->refreshCount();
  if (n >= 1 && n <= table_->recordCount()) {
    recNo_ = n;
    eof_ = false;
    stale_ = true;
  } else {
    toEof();
  }
}

void WorkArea::toEof() {
  // A blank buffer means field reads at end of file give blank values. The number becomes the
  // count plus one, so 10 records give 11.
  record_.assign(table_->recordLength(), ' ');
  stale_ = false;
  recNo_ = table_->recordCount() + 1;
  eof_ = true;
  cursorOnRecord_ = false;
}

// Unlike goTop and skip, this stays on the target even when hidden() reports it.
void WorkArea::goTo(uint32_t n) {
  notify(kNotifyBeforeMove);
  flush();
  load(n);
  bof_ = false;
  found_ = false;
  cursorOnRecord_ = false;
  notify(kNotifyPositioned);
}

void WorkArea::skipHiddenForward() {
  while (!eof_ && hidden()) {
    if (IndexOrder* o = focusOrder()) {
      stepIndex(*o, 1);
    } else {
      stepNatural(1);
    }
  }
}

void WorkArea::skipHiddenBackward() {
  while (!eof_ && !bof_ && hidden()) {
    if (IndexOrder* o = focusOrder()) {
      stepIndex(*o, -1);
    } else {
      stepNatural(-1);
    }
  }
  // Backward hit the start while still on a hidden record: the area moves forward to the first
  // visible one, with bof_ set again afterwards.
  if (bof_ && hidden()) {
    // Nothing visible before: stand on the first visible record, begin of file.
    bof_ = false;
    skipHiddenForward();
    bof_ = true;
  }
}

void WorkArea::goTop() {
  notify(kNotifyBeforeMove);
  flush();
  table_->repairIfAbandoned();
  bof_ = false;
  found_ = false;
  if (IndexOrder* o = focusOrder()) {
    o->file->first();
    loadFromCursor(*o);
  } else {
    load(1);
  }
  skipHiddenForward();
  // No visible record at all leaves both end of file and beginning of file set.
  if (eof_) bof_ = true;
  notify(kNotifyPositioned);
}

void WorkArea::goBottom() {
  notify(kNotifyBeforeMove);
  flush();
  table_->repairIfAbandoned();
  bof_ = false;
  found_ = false;
  if (IndexOrder* o = focusOrder()) {
    o->file->last();
    loadFromCursor(*o);
  } else {
    // On a shared table the count is refreshed so the bottom includes other users' appends. An
    // empty table loads record 0, which means end of file.
    if (!table_->exclusive()) table_->refreshCount();
    load(table_->recordCount());
  }
  skipHiddenBackward();
  if (eof_) bof_ = true;
  // A real bottom record is never at beginning of file, even when skipHiddenBackward set bof_ on
  // reaching the first record.
  if (bof_ && !eof_) bof_ = false;
  notify(kNotifyPositioned);
}

void WorkArea::stepNatural(int direction) {
  if (direction > 0) {
    if (eof_) return;
    load(recNo_ + 1);
    return;
  }
  // Stepping back from end of file lands on the last record. Stepping back from record 1 sets bof_
  // and stays put.
  if (eof_) {
    if (!table_->exclusive()) table_->refreshCount();
    if (table_->recordCount() == 0) {
      bof_ = true;
      return;
    }
    load(table_->recordCount());
    return;
  }
  if (recNo_ <= 1) {
    bof_ = true;
    return;
  }
  load(recNo_ - 1);
}

void WorkArea::syncCursor(IndexOrder& order) {
  if (eof_) return;
  // The cursor is reused only when it is known to be on this record. Otherwise the key is
  // recomputed from the buffer and the exact entry searched. Failing that, a soft seek places the
  // cursor nearby. The pointer difference requires `order` to be an element of orders_.
  if (cursorOnRecord_ && !order.file->eof() && order.file->recNo() == recNo_) return;
  std::string key = keysOf(rec(), recNo_)[static_cast<size_t>(&order - orders_.data())];
  if (!order.file->gotoEntry(key, recNo_)) order.file->seek(key, true);
  cursorOnRecord_ = true;
}

void WorkArea::loadFromCursor(IndexOrder& order) {
  if (order.file->eof()) {
    toEof();
    return;
  }
  uint32_t n = order.file->recNo();
  // An entry past the known count first refreshes the count on a shared table. An entry still
  // outside 1..count is reported as a damaged index; for example, entry 12 with 10 records raises.
  if (n > table_->recordCount() && !table_->exclusive()) table_->refreshCount();
  if (n == 0 || n > table_->recordCount())
    throw RuntimeError("Index beschädigt: " + order.file->path(),
                       "Eintrag für Satz " + std::to_string(n) + ", die Tabelle hat " +
                           std::to_string(table_->recordCount()) + " Sätze");
  recNo_ = n;
  eof_ = false;
  stale_ = true;
  cursorOnRecord_ = true;
}

void WorkArea::stepIndex(IndexOrder& order, int direction) {
  TableOrder& f = *order.file;
  if (direction > 0) {
    if (eof_) return;
    syncCursor(order);
    f.next();
    loadFromCursor(order);
    return;
  }
  // Stepping back from end of file goes to the last entry. An empty index sets bof_ instead.
  if (eof_) {
    f.last();
    if (f.eof()) {
      bof_ = true;
      return;
    }
    loadFromCursor(order);
    return;
  }
  syncCursor(order);
  f.prev();
  if (f.bof()) bof_ = true;
  loadFromCursor(order);
}

void WorkArea::skip(long n) {
  notify(kNotifyBeforeMove);
  flush();
  table_->repairIfAbandoned();
  found_ = false;
  if (n == 0) {
    if (!eof_) load(recNo_);  // re-read the record from disk
  } else {
    bof_ = false;
    int direction = n > 0 ? 1 : -1;
    // Moves one step at a time, and each step then skips hidden records, so skip(3) passes three
    // visible records. Forward stops early at end of file, backward at either end.
    for (long i = 0; i < (n > 0 ? n : -n); ++i) {
      if (IndexOrder* o = focusOrder()) {
        stepIndex(*o, direction);
      } else {
        stepNatural(direction);
      }
      if (direction > 0) {
        skipHiddenForward();
        if (eof_) break;
      } else {
        skipHiddenBackward();
        if (bof_ || eof_) break;
      }
    }
  }
  notify(kNotifySkipped);
}

const IndexOrder& WorkArea::seekOrder(int order) const {
  // Order 0 is the natural order, which has no keys to seek in.
  if (order < 0 || order > ordCount())
    throw RuntimeError("Indexreihenfolge existiert nicht", alias_ + ": " + std::to_string(order));
  if (order == 0) throw RuntimeError("DbSeek ohne Indexreihenfolge", alias_);
  return orders_[static_cast<size_t>(order - 1)];
}

void WorkArea::requireSeekable(int order, const Value& key) const {
  // The key is encoded only for its errors and the result is discarded: nothing is flushed or
  // moved.
  EncodeSeekKey(key, seekOrder(order).spec);
}

bool WorkArea::seek(const Value& key, bool soft) {
  notify(kNotifyBeforeMove);
  flush();
  table_->repairIfAbandoned();
  IndexOrder* o = focusOrder();
  // seekOrder(focus_) raises before `o` is used, so a null focus order is never dereferenced.
  std::string search = EncodeSeekKey(key, seekOrder(focus_).spec);
  bool hit = o->file->seek(search, soft);
  loadFromCursor(*o);
  while (!eof_ && hidden()) {
    o->file->next();
    loadFromCursor(*o);
  }
  // A hit counts only if the entry landed on after skipping hidden records still begins with the
  // search key. Matching is by prefix, so "SM" finds "SMITH".
  if (hit && (eof_ || o->file->key().compare(0, search.size(), search) != 0)) hit = false;
  // A failed hard seek goes to end of file; a soft one stays where the index seek stopped.
  if (!hit && !soft) toEof();
  bof_ = false;
  found_ = hit;
  notify(kNotifyPositioned);
  return hit;
}

bool WorkArea::append(bool releaseLocks) {
  if (table_->readOnly()) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet", alias_);
  notify(kNotifyBeforeMove);
  flush();
  // An exclusive append lives only in the buffer as the count plus one, until writeBuffer appends
  // it. The store is never locked in this mode, so releasing locks only clears the local set.
  if (table_->exclusive()) {
    if (releaseLocks) locks_.clear();
    record_.assign(table_->recordLength(), ' ');
    stale_ = false;
    recNo_ = table_->recordCount() + 1;
    pendingAppend_ = true;
  } else {
    forgetLostLocks();
    if (releaseLocks) {
      for (uint32_t n : locks_) table_->unlockRecord(n);
      locks_.clear();
    }
    // Other users see the new record at once, so it comes with its index
    // entries (those of a blank record) in one operation; writing its fields
    // later moves them as for any record.
    std::string blank = table_->blankRecord();
    JournalScope operation(table_->journal());
    TableStore::NewEntries entries;
    for (IndexOrder& o : orders_) entries.orders.push_back(o.file.get());
    entries.keysFor = [&](uint32_t n) { return keysOf(blank, n); };
    uint32_t n = table_->tryAppendRecord(blank, entries);
    if (n == 0) return false;  // the append lock stayed with another user
    locks_.insert(n);          // tryAppendRecord took the new record's lock
    oldKeys_ = keysOf(blank, n);
    record_ = std::move(blank);
    stale_ = false;
    recNo_ = n;
    appended_ = true;
  }
  // Only an exclusive append is new to the indexes. A shared one already has blank-record entries,
  // which writeBuffer moves from oldKeys_.
  isNew_ = table_->exclusive();
  dirty_ = true;
  eof_ = false;
  bof_ = false;
  found_ = false;
  cursorOnRecord_ = false;
  if (isNew_) oldKeys_.clear();
  notify(kNotifyAppended);
  return true;
}

bool WorkArea::deletedOnDisk() {
  if (eof_) return false;
  // Not yet on disk, or nobody else can change it: the buffer is the truth.
  if (table_->exclusive() || pendingAppend_ || isNew_ || flagChanged_) return deleted();
  std::string stored;
  table_->readRecord(recNo_, &stored);
  return stored[0] == '*';
}

void WorkArea::deleteRecord() { setDeletionMark(true); }

void WorkArea::recall() { setDeletionMark(false); }

void WorkArea::setDeletionMark(bool deleted) {
  // Does nothing at end of file or when the mark already matches.
  if (eof_) return;
  const char mark = deleted ? '*' : ' ';
  if (rec()[0] == mark) return;
  // With a change pending, the mark rides along with it. flagChanged_ makes writeBuffer write the
  // whole record, flag included.
  if (dirty_) {
    record_[0] = mark;
    flagChanged_ = true;
  } else {
    // Otherwise only the flag is written, at once, and any index entries whose key depends on the
    // mark are moved in the same journal operation.
    JournalScope operation(table_->journal());
    std::vector<std::string> before =
        orders_.empty() ? std::vector<std::string>() : keysOf(record_, recNo_);
    record_[0] = mark;
    table_->writeDeletedFlag(recNo_, deleted);
    if (!orders_.empty()) {
      std::vector<std::string> after = keysOf(record_, recNo_);
      for (size_t i = 0; i < orders_.size(); ++i) {
        if (before[i] != after[i]) moveEntry(*orders_[i].file, before[i], after[i]);
      }
    }
    table_->endChange();
  }
  notify(kNotifyDeleteRecall);
}

void WorkArea::acquired(uint32_t n) {
  // What another user wrote before we got the lock must be what we see now.
  if (n == recNo_ && !dirty_ && !eof_ && !table_->exclusive()) stale_ = true;
}

bool WorkArea::rlock() {
  // Releases everything first, writing a pending change, then locks only the current record.
  unlockAll();
  return dbRLock(recNo_);
}

void WorkArea::forgetLostLocks() {
  // When locksCurrent() says the held set is out of date, the set and the file-lock flag are
  // dropped and the store's current epoch recorded.
  if (locksCurrent()) return;
  locks_.clear();
  fileLocked_ = false;
  lockEpoch_ = table_->lockEpoch();
}

bool WorkArea::dbRLock(uint32_t n) {
  forgetLostLocks();
  // No record to lock: the end-of-file number is the next append's, and holding
  // it would make every other user's append fail.
  if (n == 0 || n > lastRec()) return false;
  // A lock already held is recorded locally without asking the store again.
  if (locked(n)) {
    locks_.insert(n);
    return true;
  }
  // An exclusive table always succeeds without a store lock.
  if (!table_->exclusive() && !table_->lockRecord(n)) return false;
  locks_.insert(n);
  acquired(n);
  return true;
}

// An unlock sends the record's change before it gives up the lock, in one
// step where the store can.
void WorkArea::dbRUnlock(uint32_t n) {
  forgetLostLocks();
  // A pending change is written only when the unlocked record is the current one.
  const bool wrote = n == recNo_ && writeBuffer();
  if (locks_.erase(n) > 0 && !table_->exclusive()) {
    table_->unlockRecord(n);
  } else if (wrote) {
    table_->endChange();
  }
}

void WorkArea::unlockAll() {
  forgetLostLocks();
  const bool wrote = writeBuffer();
  // The store unlock carries the written change. When no store lock needs releasing, endChange
  // ends the write by itself.
  if (!table_->exclusive() && (fileLocked_ || !locks_.empty())) {
    table_->unlockAll();
  } else if (wrote) {
    table_->endChange();
  }
  locks_.clear();
  fileLocked_ = false;
}

bool WorkArea::flock() {
  forgetLostLocks();
  if (fileLocked_) return true;
  if (!table_->exclusive() && !table_->lockFile()) return false;
  // A file lock covers every record, so single record locks are no longer tracked separately.
  locks_.clear();
  fileLocked_ = true;
  acquired(recNo_);
  return true;
}

void WorkArea::commit() {
  flush();
  // The indexes first: the table's commit ends an exclusive table's operation.
  for (IndexOrder& o : orders_) o.file->flush();
  table_->commit();
}

void WorkArea::settle() {
  TableJournal* journal = table_->journal();
  // Commits only when the journal is in the middle of an operation, so index work starts with none
  // open.
  if (journal != nullptr && journal->inOperation()) commit();
}

void WorkArea::ordListAdd(const std::string& hostPath) {
  flush();
  settle();
  std::unique_ptr<TableOrder> file = table_->openOrder(hostPath);
  if (file->interrupted()) {
    // Left half written or behind the table by a killed writer: built anew
    // when this area has the table to itself, else refused.
    if (!table_->exclusive() || table_->readOnly() || !file->condition().empty())
      file->requireComplete();
    const std::string text = file->expression();
    const bool unique = file->unique();
    const bool descending = file->descending();
    file.reset();
    buildIndex(hostPath, text, unique, descending);
    file = table_->openOrder(hostPath);
  }
  // A blank record, numbered one past the end, is evaluated to learn the key's type; only C, N, D
  // and L keys are accepted.
  Expression expression = Expression::Parse(file->expression());
  const std::string blankRecord = table_->blankRecord();
  View blank(*table_, blankRecord, table_->recordCount() + 1);
  Value sample = expression.Evaluate(blank);
  char type = sample.typeLetter();
  if (type != 'C' && type != 'N' && type != 'D' && type != 'L')
    throw RuntimeError("Index passt nicht zur Tabelle: " + hostPath,
                       "Schlüsselausdruck " + expression.text() + " ergibt Typ " + type);
  KeySpec spec{type, file->keySize(), file->keyDecimals()};
  // Date keys must be 8 bytes long and logical keys 1 byte.
  if ((type == 'D' && spec.size != 8) || (type == 'L' && spec.size != 1))
    throw RuntimeError("Index passt nicht zur Tabelle: " + hostPath,
                       "Schlüssellänge " + std::to_string(spec.size) + " für Typ " + type);
  file->setKeyType(type);
  if (!table_->readOnly() && table_->journal() != nullptr) file->journalWith(*table_->journal());
  // The order's name is the file name without path or extension, upper-cased: "/data/names.ntx"
  // gives "NAMES".
  size_t slash = hostPath.rfind('/');
  std::string name = hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  IndexOrder order{std::move(file), std::move(expression), spec, Upper(name)};
  orders_.push_back(std::move(order));
  // The first order added takes focus only when the natural order was active; later additions
  // leave the focus alone.
  if (focus_ == 0) focus_ = 1;
  cursorOnRecord_ = false;
}

void WorkArea::ordListClear() {
  flush();
  // Index files are flushed before they are dropped.
  for (IndexOrder& o : orders_) o.file->flush();
  orders_.clear();
  focus_ = 0;
  cursorOnRecord_ = false;
}

int WorkArea::ordSetFocus(int order) {
  int previous = focus_;
  if (order < 0 || order > ordCount())
    throw RuntimeError("Indexreihenfolge existiert nicht", alias_ + ": " + std::to_string(order));
  // The pending record and its keys are written before the new order's cursor can be used.
  flush();
  focus_ = order;
  cursorOnRecord_ = false;
  return previous;
}

int WorkArea::ordByName(std::string_view name) const {
  for (size_t i = 0; i < orders_.size(); ++i) {
    if (EqualsIgnoreCase(orders_[i].name, name)) return static_cast<int>(i) + 1;
  }
  return 0;
}

void WorkArea::ordCreate(const std::string& hostPath, const std::string& text, bool unique,
                         bool descending) {
  flush();
  settle();
  buildIndex(hostPath, text, unique, descending);
  ordListAdd(hostPath);
  // The new index is the last order in the list; it becomes the focus and the area moves to its
  // top.
  focus_ = ordCount();
  goTop();
}

void WorkArea::buildIndex(const std::string& hostPath, const std::string& text, bool unique,
                          bool descending) {
  Expression expression = Expression::Parse(text);
  // Covers every stored record, deleted or not. On a shared table the count is refreshed through
  // lastRec.
  uint32_t count = lastRec();
  std::string record;
  KeySpec spec;
  if (count > 0) {
    table_->readRecord(1, &record);
  } else {
    record = table_->blankRecord();
  }
  // The key's type and size come from record 1, or from a blank record when the table is empty.
  spec = DeriveKeySpec(expression, View(*table_, record, 1));
  std::vector<KeyEntry> entries;
  entries.reserve(count);
  for (uint32_t n = 1; n <= count; ++n) {
    table_->readRecord(n, &record);
    View view(*table_, record, n);
    entries.push_back(KeyEntry{EncodeKey(expression.Evaluate(view), spec), n});
  }
  table_->createOrder(hostPath, text, spec, unique, std::move(entries), descending);
}

}  // namespace kalvento::rt::db
