#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/db/journal.h"

namespace kalvento::rt::db {

// A .dbt memo file: block 0 holds the next free block; a memo starts at a block
// and may span the blocks after it. Two layouts of a memo exist:
//   terminated      the text, ended by 0x1A 0x1A (or one 0x1A); 512-byte blocks.
//                   Tables of version 0x83.
//   length-prefixed FF FF 08 00, a 4-byte length counting these 8 bytes and the
//                   text, then the text; the block size is in the header (bytes
//                   20-21, 0 meaning 512). Tables of version 0x8B.
// Reading recognises each memo's layout by its first bytes; writing uses the
// table's layout. A rewritten memo is appended as a new copy, always at the
// file's end (the header's next free block is written for other programs but
// not trusted). Appends by several processes are serialised by a lock on the
// .dbt at the table lock base. Not thread-safe: one table, one thread.
class DbtMemo {
 public:
  enum class Layout { kTerminated, kLengthPrefixed };

  // Opens an existing memo file; a RuntimeError naming it if it is missing, shorter
  // than its header, or (length-prefixed) names a block size that is no multiple
  // of 512 up to 16 KB.
  DbtMemo(const std::string& hostPath, bool readOnly, Layout layout);
  ~DbtMemo();
  DbtMemo(const DbtMemo&) = delete;
  DbtMemo& operator=(const DbtMemo&) = delete;

  // Writes an empty memo file of the terminated layout (next free block 1).
  static void Create(const std::string& hostPath);

  // Reads the memo starting at `block` into `text`. Returns what is wrong when
  // the memo file is damaged there (the block is 0 or beyond the file, the memo
  // runs past the end of the file, a length that cannot be), else an empty text.
  // Read errors of the file itself are RuntimeErrors.
  std::string read(uint64_t block, std::string* text) const;
  // Appends `text` and returns its first block. In the terminated layout 0x1A
  // bytes in the text are kept out (they would end the memo early) by writing
  // them as blanks.
  uint32_t write(std::string_view text);
  // Syncs the file to disk; a failure is a RuntimeError naming it.
  void sync();
  const std::string& path() const { return path_; }
  // Every write to the file goes through `journal` (the table's) from now on.
  void journalWith(TableJournal& journal);

 private:
  std::string path_;
  int fd_ = -1;
  Layout layout_;
  uint32_t blockSize_ = 512;
};

}  // namespace kalvento::rt::db
