/*
 * Implements NtxFile's public methods on top of Impl, which holds the header, the page buffer, the
 * cursor path and the lock state. Tree operations construct an NtxOperation guard on Impl before
 * reading pages. Changes also call checkKey, checkWritable and beginChange first, then set
 * mutating_, change the tree and call changed(). The cursor is a path of page/index steps.
 * Comparing Impl::generation_ with cursorGeneration_ shows whether the tree changed since the
 * cursor was loaded; if it did, next and prev find the entry again by key and record number before
 * stepping.
 */
#include "runtime/db/ntx/ntx_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/db/io.h"
#include "runtime/db/ntx/ntx_impl.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {

using namespace ntx;

NtxFile::NtxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NtxFile::~NtxFile() {
  // Nothing is written without an Impl, for a broken file or for a read-only one. Errors are
  // swallowed because a destructor has no caller to throw to.
  if (!impl_ || impl_->broken_ || impl_->mode_.readOnly) return;
  try {
    impl_->writePending();
    impl_->endOwnMark();
  } catch (const RuntimeError&) {
    // Nothing to report to from a destructor; flush() reports it.
  }
}

std::unique_ptr<NtxFile> NtxFile::Open(const std::string& hostPath, NtxOpenMode mode) {
  auto impl = std::make_unique<Impl>();
  impl->openFile(hostPath, mode);
  return std::unique_ptr<NtxFile>(new NtxFile(std::move(impl)));
}

const std::string& NtxFile::path() const { return impl_->path_; }
const std::string& NtxFile::expression() const { return impl_->header_.expression; }
const std::string& NtxFile::condition() const { return impl_->header_.condition; }
int NtxFile::keySize() const { return impl_->header_.keySize; }
int NtxFile::keyDecimals() const { return impl_->header_.keyDecimals; }
bool NtxFile::unique() const { return impl_->header_.unique; }
bool NtxFile::descending() const { return impl_->header_.descending; }
bool NtxFile::interrupted() const { return impl_->interrupted_; }
void NtxFile::requireComplete() const {
  if (impl_->interrupted_) impl_->refuseInterrupted();
}
const KeySpec& NtxFile::keySpec() const { return impl_->spec_; }
void NtxFile::setKeyType(char type) { impl_->spec_.type = type; }
bool NtxFile::eof() const { return impl_->eof_; }
bool NtxFile::bof() const { return impl_->bof_; }
// At eof this reads 0 even if curRec_ still holds an older number.
uint32_t NtxFile::recNo() const { return impl_->eof_ ? 0 : impl_->curRec_; }
const std::string& NtxFile::key() const { return impl_->curKey_; }
uint16_t NtxFile::version() const { return impl_->header_.version; }

bool NtxFile::insert(std::string_view key, uint32_t recNo) {
  impl_->checkKey(key);
  impl_->checkWritable();
  NtxOperation op(*impl_);
  impl_->beginChange();
  Impl::Path path;
  // A unique index descends without the record number, so it lands on the first entry with this
  // key, and any equal key found there stops the insert. A non-unique index descends to (key,
  // recNo) and rejects only that exact entry.
  if (impl_->header_.unique) {
    impl_->descend(key, false, 0, &path);
    // settleForward moves the copy, so `path` stays at the insertion point that insertAt needs.
    Impl::Path probe = path;
    if (impl_->settleForward(&probe)) {
      const uint8_t* p = impl_->page(probe.back().page);
      if (std::memcmp(impl_->keyAt(p, probe.back().idx), key.data(), key.size()) == 0) return false;
    }
  } else {
    impl_->descend(key, true, recNo, &path);
    Impl::Path probe = path;
    if (impl_->settleForward(&probe) && impl_->entryEquals(probe, key, recNo)) return false;
  }
  // Set only after the duplicate checks have passed, right before the tree is changed.
  impl_->mutating_ = true;
  impl_->insertAt(std::move(path), key, recNo);
  impl_->changed();
  return true;
}

bool NtxFile::remove(std::string_view key, uint32_t recNo) {
  impl_->checkKey(key);
  impl_->checkWritable();
  NtxOperation op(*impl_);
  impl_->beginChange();
  Impl::Path path;
  if (!impl_->findExact(key, recNo, &path)) return false;
  impl_->mutating_ = true;
  impl_->removeAt(std::move(path));
  impl_->changed();
  return true;
}

void NtxFile::Impl::setEof() {
  cursor_.clear();
  eof_ = true;
  curKey_.clear();
  curRec_ = 0;
}

void NtxFile::Impl::loadCursor(bool walk) {
  const uint8_t* p = page(cursor_.back().page);
  int i = cursor_.back().idx;
  // walk is true only from next and prev, which pass the reached page and index to walkMeet before
  // the entry is read.
  if (walk) walkMeet(p, i);
  curPage_ = cursor_.back().page;
  curKey_.assign(keyAt(p, i), static_cast<size_t>(header_.keySize));
  curRec_ = recAt(p, i);
  eof_ = false;
  // Records which tree state this cursor path belongs to, so refreshCursor can tell when the path
  // is stale.
  cursorGeneration_ = generation_;
}

// After the tree changed, puts the cursor back on its entry; false if the
// entry is gone and the cursor now stands on the entry that came next in
// reading order (or at end).
bool NtxFile::Impl::refreshCursor() {
  if (cursorGeneration_ == generation_) return true;
  bool exact = findExact(curKey_, curRec_, &cursor_);
  if (!exact) {
    // The entry is gone: descend to where (curKey_, curRec_) would sit, and settleOn moves to the
    // following entry or empties the cursor at the end.
    descend(curKey_, true, curRec_, &cursor_);
    settleOn(&cursor_);
  }
  cursorGeneration_ = generation_;
  return exact;
}

bool NtxFile::seek(std::string_view key, bool soft) {
  // A longer key is cut to keySize, so it can still match a stored key on all of its bytes.
  if (key.size() > static_cast<size_t>(keySize()))
    key = key.substr(0, static_cast<size_t>(keySize()));
  NtxOperation op(*impl_);
  impl_->bof_ = false;
  impl_->walkDirection_ = 0;
  // Reading from the greatest key down, the first match is the last entry
  // that begins with the key: the one before the first greater entry.
  impl_->descend(key, false, 0, &impl_->cursor_, impl_->header_.descending);
  if (!impl_->settleOn(&impl_->cursor_)) {
    impl_->setEof();
    return false;
  }
  const uint8_t* p = impl_->page(impl_->cursor_.back().page);
  // An empty key matches whatever entry settleOn reached. Otherwise only key.size() bytes are
  // compared, so "AB" matches a stored "ABC  ".
  bool found = key.empty() ||
               std::memcmp(impl_->keyAt(p, impl_->cursor_.back().idx), key.data(), key.size()) == 0;
  // With soft, the cursor stays on the greater entry, but the result is still false.
  if (found || soft) {
    impl_->loadCursor();
  } else {
    impl_->setEof();
  }
  return found;
}

bool NtxFile::gotoEntry(std::string_view key, uint32_t recNo) {
  impl_->checkKey(key);
  NtxOperation op(*impl_);
  impl_->bof_ = false;
  impl_->walkDirection_ = 0;
  if (!impl_->findExact(key, recNo, &impl_->cursor_)) {
    impl_->setEof();
    return false;
  }
  impl_->loadCursor();
  return true;
}

void NtxFile::first() {
  NtxOperation op(*impl_);
  impl_->walkDirection_ = 0;
  if (impl_->toStart(&impl_->cursor_)) {
    impl_->loadCursor();
    impl_->bof_ = false;
  } else {
    impl_->setEof();
    impl_->bof_ = true;
  }
}

void NtxFile::last() {
  NtxOperation op(*impl_);
  impl_->walkDirection_ = 0;
  if (impl_->toEnd(&impl_->cursor_)) {
    impl_->loadCursor();
    impl_->bof_ = false;
  } else {
    impl_->setEof();
    impl_->bof_ = true;
  }
}

void NtxFile::next() {
  if (impl_->eof_) return;
  NtxOperation op(*impl_);
  impl_->bof_ = false;
  const bool exact = impl_->refreshCursor();
  // The walk is started again when the direction changes or the tree changed since the last start.
  if (impl_->walkDirection_ != 1 || impl_->walkGeneration_ != impl_->generation_) {
    impl_->walkStart(1, exact);
  }
  // When its entry is gone, the cursor already stands on the one after it.
  const bool on = exact ? impl_->stepOn(&impl_->cursor_, true) : !impl_->cursor_.empty();
  if (on) {
    impl_->loadCursor(true);
  } else {
    impl_->setEof();
  }
}

void NtxFile::prev() {
  // prev at eof moves to the last entry instead of staying at the end.
  if (impl_->eof_) {
    last();
    return;
  }
  NtxOperation op(*impl_);
  impl_->bof_ = false;
  const bool exact = impl_->refreshCursor();
  if (impl_->walkDirection_ != -1 || impl_->walkGeneration_ != impl_->generation_) {
    impl_->walkStart(-1, exact);
  }
  bool on;
  // A vanished entry with an empty cursor was past every remaining entry, so its predecessor is
  // the last entry.
  if (!exact && impl_->cursor_.empty()) {
    on = impl_->toEnd(&impl_->cursor_);
  } else {
    on = impl_->stepBack(&impl_->cursor_, true);
  }
  if (on) {
    impl_->loadCursor(true);
    return;
  }
  // Before the first entry: stay on it, with bof set.
  impl_->walkDirection_ = 0;
  if (impl_->toStart(&impl_->cursor_)) {
    impl_->loadCursor();
  } else {
    impl_->setEof();
  }
  impl_->bof_ = true;
}

void NtxFile::journalWith(TableJournal& journal) {
  if (impl_->mode_.readOnly) return;
  // An index the journal cannot name keeps its own writing mark.
  impl_->journaled_ = journal.watch(impl_->fd_, TableJournal::Role::kIndex, impl_->path_);
}

void NtxFile::lock() { impl_->lockBegin(); }

bool NtxFile::tryLock() { return impl_->lockBegin(false); }

void NtxFile::unlock() {
  // Extra unlock calls, or calls outside shared mode, do nothing.
  if (!impl_->mode_.shared || impl_->lockDepth_ == 0) return;
  impl_->lockEnd(false);
}

void NtxFile::flush() {
  if (impl_->mode_.readOnly) return;
  NtxOperation op(*impl_);
  impl_->writePending();
  // endOwnMark runs only after the sync succeeds; a failed sync throws first and leaves the mark
  // set.
  if (::fdatasync(impl_->fd_) != 0) {
    throw RuntimeError("Indexdatei nicht schreibbar: " + impl_->path_, FileErrorText(errno));
  }
  impl_->endOwnMark();
}

}  // namespace kalvento::rt::db
