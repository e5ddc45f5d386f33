#include "runtime/db/dbf_table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/db/field_codec.h"
#include "runtime/db/field_text.h"
#include "runtime/db/file_locks.h"
#include "runtime/db/io.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db {
namespace {

// Long enough for other appenders, who hold the append lock for microseconds;
// short, because callers retry a failed append on their own half-second rhythm.
constexpr Clock::Duration kAppendLockPatience{100};
constexpr size_t kPendingBytes = 256 * 1024;

struct HeaderLockRelease {
  int fd;
  ~HeaderLockRelease() { Unlock(fd, kLockBase, 1); }
};

void TodayInto(DbfHeader* h) {
  Date today = Date::Today();
  today.ToYmd(&h->year, &h->month, &h->day);
}

}  // namespace

std::string DbfTable::MemoPathFor(const std::string& dbfPath) {
  size_t slash = dbfPath.rfind('/');
  size_t dot = dbfPath.rfind('.');
  std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? dbfPath.substr(0, dot)
                         : dbfPath;
  std::string ext = dot != std::string::npos ? dbfPath.substr(dot) : std::string();
  bool upper = !ext.empty() && ext[1] >= 'A' && ext[1] <= 'Z';
  std::string memo = stem + (upper ? ".DBT" : ".dbt");
  // A memo file written under the other spelling still belongs to the table.
  if (::access(memo.c_str(), F_OK) != 0) {
    std::string other = stem + (upper ? ".dbt" : ".DBT");
    if (::access(other.c_str(), F_OK) == 0) return other;
  }
  return memo;
}

DbfTable::OpenResult DbfTable::Open(const std::string& hostPath, bool exclusive, bool readOnly) {
  int fd = ::open(hostPath.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    throw RuntimeError("Tabelle kann nicht geöffnet werden: " + hostPath, FileErrorText(errno));
  }
  std::unique_ptr<DbfTable> t(new DbfTable);
  t->fd_ = fd;
  t->path_ = hostPath;
  t->exclusive_ = exclusive;
  t->readOnly_ = readOnly;
  // A read-only descriptor can hold only read locks; it then counts as a shared user.
  bool gotShareLock = exclusive && !readOnly ? TryWriteLock(fd, kShareLockOffset, 1)
                                             : TryReadLock(fd, kShareLockOffset, 1);
  if (!gotShareLock) return OpenResult{nullptr, true};
  // Before the header is read: a writer that died in an operation may have
  // left it (and the memos and indexes) half changed.
  t->journal_ = TableJournal::Open(hostPath, fd, !readOnly, !readOnly);
  // The header first, the size after: another user's append writes its record
  // before the count, so a count read earlier never exceeds a size read later.
  std::string head(kDbfMaxHeaderLength, '\0');
  head.resize(PreadSome(fd, head.data(), head.size(), 0, hostPath));
  uint64_t size = FileSize(fd, hostPath);
  t->header_ = ParseDbfHeader(head, size, hostPath);
  if (t->header_.hasMemo()) {
    if (t->header_.version == 0x30 || t->header_.version == 0x31 || t->header_.version == 0xF5)
      throw RuntimeError("Tabelle kann nicht geöffnet werden: " + hostPath,
                         "Memodateien im FoxPro-Format werden nicht unterstützt");
    // Version 0x8B tables keep their memos length-prefixed.
    DbtMemo::Layout layout = t->header_.version == 0x8B ? DbtMemo::Layout::kLengthPrefixed
                                                        : DbtMemo::Layout::kTerminated;
    t->memo_ = std::make_unique<DbtMemo>(MemoPathFor(hostPath), readOnly, layout);
  }
  if (t->journal_ && !readOnly) {
    t->journal_->watch(fd, TableJournal::Role::kTable, hostPath);
    if (t->memo_) t->memo_->journalWith(*t->journal_);
    t->journal_->setBatch(exclusive);
  }
  return OpenResult{std::move(t), false};
}

void DbfTable::Create(const std::string& hostPath, std::vector<FieldInfo> fields,
                      uint8_t language) {
  NormalizeFieldDefinitions(&fields, hostPath);
  DbfHeader h;
  h.fields = std::move(fields);
  h.language = language;
  TodayInto(&h);
  std::string bytes = BuildDbfHeader(&h);
  bytes.push_back(0x1A);
  // Never pull a table from under someone who has it open.
  int probe = ::open(hostPath.c_str(), O_RDWR | O_CLOEXEC);
  if (probe >= 0) {
    if (!TryWriteLock(probe, kShareLockOffset, 1)) {
      ::close(probe);
      throw RuntimeError("Tabelle wird benutzt und kann nicht neu angelegt werden: " + hostPath);
    }
    // A journal left by a dead writer belongs to the files about to be
    // replaced: played back onto them first, so that it cannot touch the new
    // ones.
    try {
      TableJournal::Open(hostPath, probe, true, false).reset();
    } catch (...) {
      ::close(probe);
      throw;
    }
    ::close(probe);
  }
  // The table first: should it fail, the old table keeps its memo file. A new
  // table has no memos yet, so it can live with the old file until the new
  // one replaces it.
  WriteWholeFile(hostPath, bytes);
  if (h.hasMemo()) DbtMemo::Create(MemoPathFor(hostPath));
}

DbfTable::~DbfTable() {
  if (fd_ < 0) return;
  try {
    flushPending();
    if (headerDirty_) writeDate();
    // An exclusive table's operation ends with the last write; one that
    // failed stays in the journal for the next user to undo.
    if (journal_) journal_->finishBatch();
  } catch (const RuntimeError&) {
    // Closing cannot report; commit() is where write errors surface.
  }
  // Still holding the table for itself, nobody can be about to use the journal.
  if (journal_ && exclusive_) journal_->removeIfClean();
  journal_.reset();
  if (mapBase_ != nullptr) ::munmap(const_cast<char*>(mapBase_), mapReserved_);
  CloseFile(fd_);  // releases every lock of this open file description
}

int DbfTable::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < header_.fields.size(); ++i) {
    if (EqualsIgnoreCase(header_.fields[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

void DbfTable::repairIfAbandoned() {
  if (journal_ && !exclusive_ && journal_->repairIfAbandoned()) readCount();
}

uint32_t DbfTable::refreshCount() {
  repairIfAbandoned();
  unsigned char b[4];
  PreadExact(fd_, b, 4, 4, path_);
  uint32_t count = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  uint64_t size = FileSize(fd_, path_);
  if (header_.headerLength + static_cast<uint64_t>(count) * header_.recordLength > size)
    throw RuntimeError("Tabelle beschädigt: " + path_,
                       "Satzanzahl " + std::to_string(count) + " übersteigt die Dateigröße");
  header_.recordCount = count;
  return count;
}

void DbfTable::readRecord(uint32_t n, std::string* out) {
  const uint32_t len = header_.recordLength;
  if (n == 0 || n > header_.recordCount)
    throw RuntimeError("Satznummer außerhalb der Tabelle: " + path_, std::to_string(n));
  out->resize(len);
  if (pendingCount_ > 0 && n >= pendingFirst_) {
    std::memcpy(out->data(), pending_.data() + static_cast<size_t>(n - pendingFirst_) * len, len);
    return;
  }
  const uint64_t at = header_.headerLength + static_cast<uint64_t>(n - 1) * len;
  if (exclusive_ && mapped(at + len)) {
    std::memcpy(out->data(), mapBase_ + at, len);
  } else {
    repairIfAbandoned();
    if (n > header_.recordCount)
      throw RuntimeError("Satznummer außerhalb der Tabelle: " + path_, std::to_string(n));
    PreadExact(fd_, out->data(), len, at, path_);
  }
  checkDeletionFlag(n, (*out)[0]);
}

void DbfTable::checkDeletionFlag(uint32_t n, char flag) const {
  // Anything else means the record is damaged or does not start where the
  // header says; its fields would be read shifted.
  if (flag == ' ' || flag == '*') return;
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(flag));
  throw RuntimeError("Tabelle beschädigt: " + path_,
                     "Satz " + std::to_string(n) + ": ungültige Löschmarke " + code);
}

void DbfTable::writeRecord(uint32_t n, std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  const uint32_t len = header_.recordLength;
  if (pendingCount_ > 0 && n >= pendingFirst_) {
    std::memcpy(pending_.data() + static_cast<size_t>(n - pendingFirst_) * len, record.data(), len);
    return;
  }
  PwriteAll(fd_, record.data(), len, header_.headerLength + static_cast<uint64_t>(n - 1) * len,
            path_);
  headerDirty_ = true;
}

void DbfTable::writeFields(uint32_t n, std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  const uint32_t len = header_.recordLength;
  if (pendingCount_ > 0 && n >= pendingFirst_) {
    std::memcpy(pending_.data() + static_cast<size_t>(n - pendingFirst_) * len + 1,
                record.data() + 1, len - 1);
    return;
  }
  PwriteAll(fd_, record.data() + 1, len - 1,
            header_.headerLength + static_cast<uint64_t>(n - 1) * len + 1, path_);
  headerDirty_ = true;
}

void DbfTable::writeDeletedFlag(uint32_t n, bool deleted) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  char flag = deleted ? '*' : ' ';
  const uint32_t len = header_.recordLength;
  if (pendingCount_ > 0 && n >= pendingFirst_) {
    pending_[static_cast<size_t>(n - pendingFirst_) * len] = flag;
    return;
  }
  PwriteAll(fd_, &flag, 1, header_.headerLength + static_cast<uint64_t>(n - 1) * len, path_);
  headerDirty_ = true;
}

uint32_t DbfTable::appendRecord(std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (exclusive_ || fileLocked_) return appendUnderLock(record, false);
  WaitWriteLock(fd_, kLockBase, 1);
  HeaderLockRelease release{fd_};
  return appendUnderLock(record, false);
}

bool DbfTable::mapped(uint64_t end) {
  if (end <= mapValid_) return true;
  uint64_t size = FileSize(fd_, path_);
  if (end > size) return false;
  if (size > mapReserved_) {
    if (mapBase_ != nullptr) ::munmap(const_cast<char*>(mapBase_), mapReserved_);
    mapBase_ = nullptr;
    mapValid_ = 0;
    // Room to grow: the file's pages beyond its old end become readable as it grows.
    size_t reserve = static_cast<size_t>(std::max<uint64_t>(size * 2, 64u << 20));
    void* base = ::mmap(nullptr, reserve, PROT_READ, MAP_SHARED, fd_, 0);
    if (base == MAP_FAILED) {
      mapReserved_ = 0;
      return false;
    }
    mapBase_ = static_cast<const char*>(base);
    mapReserved_ = reserve;
  }
  mapValid_ = size;
  return true;
}

void DbfTable::readRecords(uint32_t first, uint32_t count, std::string* out) {
  flushPending();
  const uint32_t len = header_.recordLength;
  if (first == 0 || first + static_cast<uint64_t>(count) - 1 > header_.recordCount)
    throw RuntimeError("Satznummer außerhalb der Tabelle: " + path_,
                       std::to_string(first + count - 1));
  out->resize(static_cast<size_t>(count) * len);
  PreadExact(fd_, out->data(), out->size(),
             header_.headerLength + static_cast<uint64_t>(first - 1) * len, path_);
  for (uint32_t i = 0; i < count; ++i) checkDeletionFlag(first + i, (*out)[size_t{i} * len]);
}

void DbfTable::appendRecords(std::string_view records, uint32_t count) {
  if (!exclusive_ || readOnly_) throw RuntimeError("Tabelle nicht exklusiv geöffnet: " + path_);
  flushPending();
  const uint32_t len = header_.recordLength;
  uint64_t at = header_.headerLength + static_cast<uint64_t>(header_.recordCount) * len;
  PwriteAll(fd_, records.data(), static_cast<size_t>(count) * len, at, path_);
  const char eof = 0x1A;
  PwriteAll(fd_, &eof, 1, at + static_cast<uint64_t>(count) * len, path_);
  header_.recordCount += count;
  writeCount();
}

uint32_t DbfTable::tryAppendRecord(std::string_view record) {
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  if (exclusive_ || fileLocked_) return appendUnderLock(record, true);
  Clock& clock = CurrentClock();
  const Clock::TimePoint deadline = clock.now() + kAppendLockPatience;
  while (!TryWriteLock(fd_, kLockBase, 1)) {
    // Other appenders hold it for microseconds; a file lock for as long as it likes.
    if (clock.now() >= deadline) return 0;
    clock.sleepFor(Clock::Duration(1));
  }
  HeaderLockRelease release{fd_};
  return appendUnderLock(record, true);
}

uint32_t DbfTable::appendUnderLock(std::string_view record, bool lockNewRecord) {
  const uint32_t len = header_.recordLength;
  if (exclusive_) {
    // Nobody else sees the file: appends collect and go out in one write.
    if (pendingCount_ == 0) pendingFirst_ = header_.recordCount + 1;
    pending_.append(record.substr(0, len));
    ++pendingCount_;
    ++header_.recordCount;
    if (pending_.size() >= kPendingBytes) flushPending();
    return header_.recordCount;
  }
  // The count as the file holds it: under the append lock nobody else writes
  // it, so the journal gets these bytes as its original.
  unsigned char counted[4];
  PreadExact(fd_, counted, 4, 4, path_);
  header_.recordCount = counted[0] | (counted[1] << 8) | (counted[2] << 16) |
                        (static_cast<uint32_t>(counted[3]) << 24);
  uint32_t n = header_.recordCount + 1;
  // Locked while nobody else can see it yet; a lock someone holds on a number
  // past the end (rare) makes the append fail rather than share the record.
  if (lockNewRecord && !lockRecord(n)) return 0;
  std::string buf(record.substr(0, len));
  buf.push_back(0x1A);
  const uint64_t at = header_.headerLength + static_cast<uint64_t>(n - 1) * len;
  header_.recordCount = n;
  unsigned char prefix[8];
  EncodeHeaderPrefix(header_, prefix);
  const WriteRange ranges[] = {{at, buf.size(), buf.data()}, {4, 4, prefix + 4, counted}};
  AnnounceWrites(fd_, ranges, 2);
  PwriteAll(fd_, buf.data(), buf.size(), at, path_);
  // The count follows the record, so a process killed in between leaves a table
  // whose count names only whole records.
  PwriteAll(fd_, prefix + 4, 4, 4, path_);
  headerDirty_ = true;
  return n;
}

void DbfTable::flushPending() {
  if (pendingCount_ == 0) return;
  const uint32_t len = header_.recordLength;
  pending_.push_back(0x1A);
  PwriteAll(fd_, pending_.data(), pending_.size(),
            header_.headerLength + static_cast<uint64_t>(pendingFirst_ - 1) * len, path_);
  pending_.clear();
  pendingCount_ = 0;
  // The count follows the records, as with single appends.
  writeCount();
}

void DbfTable::readCount() {
  unsigned char b[4];
  PreadExact(fd_, b, 4, 4, path_);
  header_.recordCount = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Only the date: the count is written with each append, and rewriting it here
// could undo another user's appends.
void DbfTable::writeDate() {
  TodayInto(&header_);
  unsigned char prefix[8];
  EncodeHeaderPrefix(header_, prefix);
  PwriteAll(fd_, prefix + 1, 3, 1, path_);
  headerDirty_ = false;
}

void DbfTable::writeCount() {
  unsigned char prefix[8];
  EncodeHeaderPrefix(header_, prefix);
  PwriteAll(fd_, prefix + 4, 4, 4, path_);
  headerDirty_ = true;
}

std::string DbfTable::blankRecord() const { return std::string(header_.recordLength, ' '); }

Value DbfTable::decodeField(int index, std::string_view record, uint32_t recNo) const {
  const FieldInfo& f = header_.fields[static_cast<size_t>(index)];
  std::string_view raw =
      record.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
  auto damaged = [&](const std::string& what) {
    throw RuntimeError("Feldinhalt beschädigt: " + path_ + ", Satz " + std::to_string(recNo) +
                           ", Feld " + f.name,
                       what);
  };
  if (f.type != 'M') {
    std::string fault;
    std::optional<Value> v = DecodePlainField(f, raw, &fault);
    if (!v) damaged(fault);
    return std::move(*v);
  }
  std::optional<uint64_t> block = ParseMemoBlockText(raw);
  if (!block) damaged("Memoverweis ungültig: " + QuotedFieldText(raw));
  if (*block == 0) return Value(std::string());
  std::string text;
  std::string fault = memo_->read(*block, &text);
  if (!fault.empty()) damaged(fault);
  return Value(std::move(text));
}

void DbfTable::encodeField(int index, const Value& value, std::string* record) {
  const FieldInfo& f = header_.fields[static_cast<size_t>(index)];
  char* out = record->data() + f.offset;
  EncodePlainField(f, value, out);
  if (f.type != 'M' || value.text().empty()) return;
  if (readOnly_) throw RuntimeError("Tabelle ist nur zum Lesen geöffnet: " + path_);
  uint32_t block;
  {
    // The memo is written when the field is, before the record: an operation
    // of its own, so that a writer killed inside it leaves the memo file whole.
    JournalScope operation(journal_.get());
    block = memo_->write(value.text());
  }
  EncodeMemoReference(block, out);
}

void DbfTable::commit() {
  if (readOnly_) return;
  flushPending();
  if (headerDirty_) writeDate();
  SyncData(fd_, path_);
  if (memo_) memo_->sync();
  if (journal_) journal_->finishBatch();
}

// While the file lock is held it covers every record byte; touching single bytes
// then would split it.
bool DbfTable::lockRecord(uint32_t n) {
  if (fileLocked_) return true;
  repairIfAbandoned();
  return TryWriteLock(fd_, RecordLockOffset(n), 1);
}

void DbfTable::unlockRecord(uint32_t n) {
  if (!fileLocked_) Unlock(fd_, RecordLockOffset(n), 1);
}

bool DbfTable::lockFile() {
  repairIfAbandoned();
  if (!fileLocked_) fileLocked_ = TryWriteLock(fd_, kLockBase, kFileLockLength);
  return fileLocked_;
}

void DbfTable::unlockAll() {
  Unlock(fd_, kLockBase, kFileLockLength);
  fileLocked_ = false;
}

}  // namespace kalvento::rt::db
