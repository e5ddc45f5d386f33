/*
 * Reads one operation's entries from a journal, opens the files those entries name, checks that
 * the files still hold what the interrupted writer left, and then writes original bytes back and
 * cuts the files to their old sizes. A Playback collects the named files, original byte ranges and
 * writes while parsing, plus the descriptors it opens, and closes those it owns when destroyed.
 * run fixes the order: parse, open, read the restore mark, compare, set the mark, restore. Every
 * refusal in parse and open throws before any byte of a table file is written.
 */
#include "runtime/db/journal_playback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "runtime/db/io.h"
#include "runtime/db/journal_format.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db::journal {
namespace {

// More entries than any operation of the engine writes into a journal this size.
constexpr size_t kMaxEntries = size_t{1} << 22;

// A slot in files_, indexed by the entry's file number. Slots that no file entry filled stay
// unnamed and are skipped everywhere.
struct File {
  bool named = false;
  uint8_t role = 0;
  std::string name;  // for messages and to open it
  uint64_t sizeBefore = 0;
  // Starts at sizeBefore and grows to the furthest end of any write to this file. compare accepts
  // any size from sizeBefore to maxEnd.
  uint64_t maxEnd = 0;
  int fd = -1;
  bool owned = false;  // fd is ours to close
};

struct Original {
  uint16_t file;
  uint64_t offset;
  uint32_t length;
  // Offset of the original bytes within the journal. restore reads them back from there.
  uint64_t at;  // its bytes in the journal
};

struct Write {
  uint16_t file;
  uint64_t offset;
  WriteInfo info;
};

class Playback {
 public:
  Playback(int journalFd, const Place& place) : fd_(journalFd), place_(place) {}
  ~Playback() {
    for (File& f : files_) {
      if (f.owned && f.fd >= 0) ::close(f.fd);
    }
    if (dirFd_ >= 0) ::close(dirFd_);
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  Finding run(bool apply, bool check) {
    // No valid entries means Outcome::kNothing with end 0, and no file is opened.
    if (!parse()) return Finding{};
    open(apply);
    // A matching restore mark means an earlier playback already put some bytes back. The files
    // then differ from what the writer left, so compare is skipped.
    const bool resumed = restoring();
    std::string changed = check && !resumed ? compare() : std::string();
    if (!changed.empty()) return Finding{Outcome::kChanged, changed, end_};
    if (apply) {
      // The mark is written and synced before any table byte changes. A crash during restore
      // therefore leaves a mark that lets the next playback finish without comparing.
      if (!resumed) markRestoring();
      restore();
    }
    return Finding{Outcome::kRestored, {}, end_};
  }

 private:
  // refuse blames the journal's content. cannot is for a journal that is acceptable but whose
  // files cannot be opened or written.
  [[noreturn]] void refuse(const std::string& why) const { CannotPlayBack(place_.journalPath, why); }
  // A journal fit to play back, and files this user may not write.
  [[noreturn]] void cannot(const std::string& why) const {
    throw RuntimeError("Tabelle unvollständig geschrieben: " + place_.tablePath,
                       "das Journal " + place_.journalPath +
                           " eines abgebrochenen Schreibvorgangs kann nicht zurückgespielt "
                           "werden (" + why + ")");
  }

  std::string label(const File& f) const {
    return f.role == kTableFile ? std::string(BaseName(place_.tablePath)) : f.name;
  }

  // A short read or an I/O error both give false, so parse treats either one as the end of the
  // entries.
  bool read(void* buf, size_t size, uint64_t at) const {
    try {
      return PreadSome(fd_, buf, size, at, place_.journalPath) == size;
    } catch (const RuntimeError&) {
      return false;
    }
  }

  bool restoring() const {
    unsigned char mark[8];
    uint32_t number;
    if (!read(mark, sizeof mark, kRestoreMarkOffset) || std::memcmp(mark, "KVJR", 4) != 0)
      return false;
    std::memcpy(&number, mark + 4, 4);
    // A mark left by a different operation number does not count as a playback in progress.
    return number == number_;
  }

  void markRestoring() const {
    char mark[8] = {'K', 'V', 'J', 'R'};
    std::memcpy(mark + 4, &number_, 4);
    PwriteAll(fd_, mark, sizeof mark, kRestoreMarkOffset, place_.journalPath);
    SyncData(fd_, place_.journalPath);
  }

  // The entries of the operation in the journal; false when there are none.
  bool parse() {
    const uint64_t size = FileSize(fd_, place_.journalPath);
    if (size > kMaxJournalSize) refuse("länger als jedes Journal dieses Programms");
    uint64_t at = kHeaderSize;
    uint32_t number = 0;
    size_t entries = 0;
    std::string payload;
    // Stops when fewer than 32 bytes are left for a head. A wrong mark, a different number, an
    // oversized or overrunning payload, or a bad check also stop the loop at the entry that fails.
    while (at + sizeof(EntryHead) <= size) {
      EntryHead head;
      if (!read(&head, sizeof head, at) || head.mark != kEntryMark) break;
      // The first valid entry sets the operation number, and every later entry must carry the same
      // one.
      if (entries == 0) number = head.number;
      // A torn tail (its writer was killed while writing it) or an earlier
      // operation's entries: the operation's entries end here.
      if (head.number != number || head.length > kMaxPayload ||
          at + sizeof head + head.length > size)
        break;
      payload.resize(head.length);
      if (!read(payload.data(), payload.size(), at + sizeof head)) break;
      if (EntryCheck(head, payload.data(), payload.size()) != head.check) break;
      if (++entries > kMaxEntries) refuse("mehr Einträge als jedes Journal dieses Programms");
      take(head, payload, at + sizeof head);
      at += sizeof head + head.length;
    }
    // end_ is the first byte after the last accepted entry, or kHeaderSize when none were
    // accepted.
    end_ = at;
    number_ = number;
    return entries > 0;
  }

  void take(const EntryHead& head, const std::string& payload, uint64_t payloadAt) {
    if (head.kind == kFileEntry) {
      // A gap in file numbers leaves unnamed slots. Any later non-file entry that refers to one of
      // those slots is refused.
      if (head.file >= files_.size()) files_.resize(head.file + 1u);
      File& f = files_[head.file];
      if (f.named) refuse("nennt eine Datei zweimal");
      if (payload.empty()) refuse("Dateieintrag ohne Angabe");
      f.named = true;
      // The payload is a role byte followed by the name. The table file's name must be empty.
      f.role = static_cast<uint8_t>(payload[0]);
      f.name = payload.substr(1);
      checkName(f);
      if (head.offset > kMaxFileSize) refuse(label(f) + ": Größe " + std::to_string(head.offset));
      f.sizeBefore = head.offset;
      f.maxEnd = head.offset;
      return;
    }
    if (head.file >= files_.size() || !files_[head.file].named)
      refuse("Eintrag für eine Datei, die das Journal nicht nennt");
    File& f = files_[head.file];
    if (head.kind == kOriginalEntry) {
      // Original bytes exist only where the file was before the operation.
      if (head.offset > f.sizeBefore || head.length > f.sizeBefore - head.offset)
        refuse(label(f) + ": Bytes bei Position " + std::to_string(head.offset) +
               " hinter dem Ende, das die Datei hatte");
      originals_.push_back(Original{head.file, head.offset, head.length, payloadAt});
    } else if (head.kind == kWriteEntry) {
      WriteInfo info;
      if (payload.size() != sizeof info) refuse("Schreibeintrag der falschen Länge");
      std::memcpy(&info, payload.data(), sizeof info);
      // info.size is compared with kMaxFileSize - offset instead of adding the two, so offset +
      // size cannot overflow.
      if (info.size > kMaxPayload || info.before > info.size || head.offset > kMaxFileSize ||
          info.size > kMaxFileSize - head.offset)
        refuse(label(f) + ": Schreibvorgang bei Position " + std::to_string(head.offset) +
               " über " + std::to_string(info.size) + " Bytes, mehr als die Datei fassen kann");
      f.maxEnd = std::max(f.maxEnd, head.offset + info.size);
      writes_.push_back(Write{head.file, head.offset, info});
    } else {
      refuse("unbekannte Eintragsart " + std::to_string(head.kind));
    }
  }

  // Only the table's own files, by their names in its folder.
  void checkName(const File& f) const {
    const std::string table(BaseName(place_.tablePath));
    const size_t dot = table.rfind('.');
    // "kunden.dbf" gives the stem "kunden", so the only memo names accepted are "kunden.dbt" and
    // "kunden.DBT".
    const std::string stem = dot == std::string::npos ? table : table.substr(0, dot);
    switch (f.role) {
      case kTableFile:
        if (!f.name.empty()) refuse("nennt die Tabelle unter einem Namen: " + f.name);
        return;
      case kMemoFile:
        if (f.name != stem + ".dbt" && f.name != stem + ".DBT")
          refuse("nennt eine Datei außerhalb der Tabelle als Memodatei: " + f.name);
        return;
      case kIndexFile: {
        if (!PlainFileName(f.name))
          refuse("nennt eine Datei außerhalb des Ordners der Tabelle: " + f.name);
        const std::string journalName(BaseName(JournalPathFor(place_.tablePath)));
        // An index may not take, in any letter case, the name of the table, its journal, the
        // journal's aside file, or the lowercase memo name.
        for (const std::string& own :
             {table, journalName, journalName + "-verworfen", stem + ".dbt"}) {
          if (EqualsIgnoreCase(f.name, own))
            refuse("nennt " + f.name + " als Index der Tabelle");
        }
        return;
      }
      default:
        refuse("unbekannte Dateiart " + std::to_string(f.role));
    }
  }

  void open(bool apply) {
    struct stat link;
    // lstat looks at the path, not at the descriptor, so it tells whether the table was reached
    // through a link.
    const bool tableIsLink =
        ::lstat(place_.tablePath.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    for (File& f : files_) {
      if (!f.named) continue;
      if (f.role == kTableFile) {
        openTable(f, apply);
        continue;
      }
      if (dirFd_ < 0) {
        const std::string folder = FolderOf(place_.tablePath);
        // Opened once, on the first file that is not the table. Every openat is relative to this
        // directory.
        dirFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ < 0) cannot(folder + ": " + FileErrorText(errno));
      }
      const bool follow = f.role == kMemoFile && tableIsLink;
      // Without O_NOFOLLOW, only a memo file may resolve through a link. O_NONBLOCK keeps open
      // from waiting on a FIFO placed under the name, and fstat then refuses it.
      const int flags = (apply ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                        (follow ? 0 : O_NOFOLLOW);
      f.fd = ::openat(dirFd_, f.name.c_str(), flags);
      if (f.fd < 0) {
        if (errno == ENOENT) {
          // A missing file is not an error here. compare reports it as a change.
          missing_ = f.name;
          continue;
        }
        if (errno == ELOOP) refuse(f.name + " ist ein Verweis (symbolischer Link)");
        cannot(f.name + ": " + FileErrorText(errno));
      }
      f.owned = true;
      struct stat st;
      if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
        refuse(f.name + " ist keine gewöhnliche Datei");
    }
  }

  void openTable(File& f, bool apply) {
    f.fd = place_.tableFd;
    // When only looking, or when the caller's descriptor is already writable, the table is used
    // through the caller's descriptor, which the destructor leaves open.
    if (!apply || place_.tableWritable) return;
    // Opened for reading: the same file once more, for writing.
    int fd = ::open(place_.tablePath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) cannot(place_.tablePath + ": " + FileErrorText(errno));
    struct stat a, b;
    // Device and inode must match, or the reopened path is a different file from the one the
    // caller opened.
    if (::fstat(fd, &a) != 0 || ::fstat(place_.tableFd, &b) != 0 || a.st_dev != b.st_dev ||
        a.st_ino != b.st_ino) {
      ::close(fd);
      refuse(place_.tablePath + " wurde während des Öffnens ersetzt");
    }
    f.fd = fd;
    f.owned = true;
  }

  // Empty when every file holds what the dead writer left; else what differs.
  std::string compare() {
    if (!missing_.empty()) return missing_ + " fehlt";
    for (File& f : files_) {
      if (!f.named) continue;
      const uint64_t size = FileSize(f.fd, label(f));
      // Example: sizeBefore 1000 and a write ending at 1200 accept any size from 1000 to 1200. 999
      // or 1201 is reported.
      if (size < f.sizeBefore || size > f.maxEnd)
        return label(f) + " ist " + std::to_string(size) + " Bytes groß, der abgebrochene "
               "Schreibvorgang hinterließ " + (f.sizeBefore == f.maxEnd ? "" : "höchstens ") +
               std::to_string(f.maxEnd);
    }
    // A write that a later one of the operation overlaps left bytes that are
    // gone again; the later write's "before" covers them.
    std::vector<bool> superseded(writes_.size(), false);
    std::map<uint16_t, std::map<uint64_t, uint64_t>> later;  // file -> start -> end
    // Walks from the last write to the first, recording each file's spans as start to end. A write
    // is marked superseded when the recorded span starting just before it reaches into it, or the
    // next recorded span starts inside it.
    for (size_t i = writes_.size(); i-- > 0;) {
      const Write& w = writes_[i];
      auto& spans = later[w.file];
      const uint64_t start = w.offset, end = w.offset + w.info.size;
      auto it = spans.upper_bound(start);
      if (it != spans.begin() && std::prev(it)->second > start) superseded[i] = true;
      if (it != spans.end() && it->first < end) superseded[i] = true;
      // A zero-length write is never recorded, so it supersedes nothing.
      if (end > start) spans[start] = std::max(spans[start], end);
    }
    std::string bytes;
    for (size_t i = 0; i < writes_.size(); ++i) {
      if (superseded[i]) continue;
      const Write& w = writes_[i];
      const File& f = files_[w.file];
      bytes.resize(w.info.size);
      const size_t got = PreadSome(f.fd, bytes.data(), bytes.size(), w.offset, label(f));
      const bool after = got == w.info.size && Hash(bytes.data(), got) == w.info.hashAfter;
      // Before the write; bytes past what the file then held may since be a
      // hole, zeros, when a later write went further.
      const bool before =
          got >= w.info.before && Hash(bytes.data(), w.info.before) == w.info.hashBefore &&
          std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(w.info.before),
                      bytes.begin() + static_cast<std::ptrdiff_t>(got),
                      [](char c) { return c == 0; });
      // A write passes if its range matches either the state before it or the state after it.
      if (!after && !before)
        return label(f) + " ab Position " + std::to_string(w.offset) + " verändert";
    }
    return {};
  }

  void restore() {
    std::string bytes;
    // Latest first: a range journaled twice gets its oldest bytes last.
    for (auto it = originals_.rbegin(); it != originals_.rend(); ++it) {
      const File& f = files_[it->file];
      bytes.resize(it->length);
      // PreadExact rather than read: parse already saw these bytes, so a failure here throws
      // instead of ending quietly.
      PreadExact(fd_, bytes.data(), bytes.size(), it->at, place_.journalPath);
      WriteBack(f.fd, bytes, it->offset, label(f));
    }
    for (const File& f : files_) {
      if (!f.named) continue;
      // The file is cut back only when it grew. Syncing every file afterwards makes the restore
      // durable before the caller clears the journal.
      if (FileSize(f.fd, label(f)) > f.sizeBefore &&
          ::ftruncate(f.fd, static_cast<off_t>(f.sizeBefore)) != 0)
        cannot(label(f) + ": " + FileErrorText(errno));
      SyncData(f.fd, label(f));
    }
  }

  // Not through PwriteAll: the table's descriptor may be watched by a
  // journal, and these bytes undo a change rather than make one.
  static void WriteBack(int fd, const std::string& bytes, uint64_t offset,
                        const std::string& name) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
      if (n < 0) {
        // A pwrite interrupted by a signal is retried with the same remaining range.
        if (errno == EINTR) continue;
        throw RuntimeError("Schreibfehler: " + name, FileErrorText(errno));
      }
      done += static_cast<size_t>(n);
    }
  }

  // The journal descriptor belongs to the caller, and the destructor does not close it.
  int fd_;
  // A reference, so the Place must outlive this Playback.
  const Place& place_;
  int dirFd_ = -1;
  std::vector<File> files_;
  std::vector<Original> originals_;
  std::vector<Write> writes_;
  std::string missing_;
  uint64_t end_ = 0;
  uint32_t number_ = 0;
};

}  // namespace

// The destructor closes the opened descriptors both on return and when a refusal throws.
Finding PlayBack(int journalFd, const Place& place, bool apply, bool compare) {
  Playback playback(journalFd, place);
  return playback.run(apply, compare);
}

// The message states that nothing was written back.
void CannotPlayBack(const std::string& journalPath, const std::string& why) {
  throw RuntimeError("Journal der Tabelle zurückgewiesen: " + journalPath,
                     why + "; nichts wurde zurückgespielt");
}

}  // namespace kalvento::rt::db::journal
