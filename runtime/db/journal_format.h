#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvento::rt::db::journal {

// The layout of a table's journal file, shared by its writer and its playback.
//
// A 512-byte header (the signature, then zeros), then the entries of the
// current operation, each a 32-byte head and its payload. Every entry carries
// the operation's number and a hash of head and payload, so that a torn tail
// (a writer killed while writing the journal) and entries of an earlier
// operation end the list. Clearing the first entry's mark ends an operation.
//
// Entries name the table's files by what they are to the table, never by a
// path: the table file, its memo file, or an index by its file name in the
// table's folder. A file entry (once per file and operation) gives the file's
// size before the operation; an original entry holds bytes of a file as they
// were before the operation; a write entry describes one write of the
// operation: its range, a hash of what the range held just before (and how
// many of its bytes the file held then) and a hash of what it holds after.
// Playback uses the write entries to see that the files still hold what the
// dead writer left, and nothing another program wrote since.

inline constexpr uint64_t kHeaderSize = 512;
// A playback under way writes "KVJR" and the operation's number here, right
// before the entries, once it has checked the files; a playback cut short is
// finished by the next without checking again (the files then hold its
// half-restored bytes). Cleared in one write with the first entry's mark.
inline constexpr uint64_t kRestoreMarkOffset = kHeaderSize - 8;
inline constexpr char kSignature[16] = "KALVENTO-UNDO-2";
inline constexpr uint32_t kEntryMark = 0x454A564B;  // "KVJE"
// Lock bytes of the journal file (OFD locks far past its data): a writer holds
// kOperationLock for the length of an operation, a repair holds both.
inline constexpr int64_t kOperationLock = 1000000000;
inline constexpr int64_t kRepairLock = 1000000001;

// Payloads are at most this long; longer writes are described in pieces.
inline constexpr uint32_t kMaxPayload = 1u << 20;
// No file of a table grows past this; an entry reaching further is no entry of ours.
inline constexpr uint64_t kMaxFileSize = uint64_t{1} << 48;
// A journal longer than this is not read.
inline constexpr uint64_t kMaxJournalSize = uint64_t{1} << 30;
// Names of indexes are file names, no longer than a folder entry may be.
inline constexpr size_t kMaxNameLength = 255;

enum Kind : uint16_t { kFileEntry = 1, kOriginalEntry = 2, kWriteEntry = 3 };
// What a file is to the table.
enum Role : uint8_t { kTableFile = 0, kMemoFile = 1, kIndexFile = 2 };

struct EntryHead {
  uint32_t mark;
  uint32_t number;  // the operation
  uint16_t kind;
  uint16_t file;     // the file's number within the operation
  uint32_t length;   // payload bytes
  uint64_t offset;   // file entry: the file's size before; else where in the file
  uint64_t check;    // Hash of the head (with check 0) and the payload
};
static_assert(sizeof(EntryHead) == 32);

// Payload of a write entry.
struct WriteInfo {
  uint64_t size;      // bytes written
  uint64_t before;    // bytes of the range the file held just before the write
  uint64_t hashBefore;
  uint64_t hashAfter;
};
static_assert(sizeof(WriteInfo) == 32);

// A fast 64-bit hash (eight bytes a step); not a defence against anyone who
// writes the journal, only a way to see torn entries and changed files.
uint64_t Hash(const void* data, size_t size, uint64_t seed = 0);
uint64_t EntryCheck(EntryHead head, const void* payload, size_t size);

// The journal of the table file `dbfPath`: its name with ".kvj" added (".KVJ"
// when the table's extension is in capitals), so that every table file, its
// extension included, has a journal of its own.
std::string JournalPathFor(const std::string& dbfPath);
// Where a journal that could not be played back is kept.
std::string AsidePathFor(const std::string& dbfPath);
// The last part of a path.
std::string_view BaseName(std::string_view path);
// The folder of a path ("." for a bare name).
std::string FolderOf(const std::string& path);
// A name an index may have in the table's folder: a plain file name (no
// separator, not "." or "..", no NUL, not empty, not too long).
bool PlainFileName(std::string_view name);

}  // namespace kalvento::rt::db::journal
