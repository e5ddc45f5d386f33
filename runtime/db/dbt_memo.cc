/*
 * Reads and appends memos in a .dbt memo file through one descriptor that the constructor opens
 * and the destructor closes. The constructor checks the header and, for the length-prefixed
 * layout, takes the block size from header bytes 20-21; read and write then address a memo as
 * block number times that size. read finds each memo's layout from its first bytes and reports
 * damage as a returned message rather than an exception. write holds a write lock at kLockBase
 * while it appends the memo at the file's end and updates the next-free-block word at offset 0.
 * journalWith and sync act only while the descriptor is open.
 */
#include "runtime/db/dbt_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/db/file_locks.h"
#include "runtime/db/io.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {
namespace {

// Block size of the terminated layout; it is also the unit of the read buffer and the size of a
// newly created file.
constexpr uint32_t kTerminatedBlockSize = 512;
// The bytes that open a length-prefixed memo; read compares the first four bytes at a memo's block
// with them.
constexpr unsigned char kLengthMarker[4] = {0xFF, 0xFF, 0x08, 0x00};
// The marker plus the 4-byte length. The stored length counts these 8 bytes, so the text is the
// stored length minus 8.
constexpr uint32_t kLengthHeader = 8;

// Decodes a little-endian 32-bit value. The top byte is widened before its shift so that a byte of
// 0x80 or more does not shift into the sign bit of int.
uint32_t Get32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Encodes v little-endian into four bytes, the mirror of Get32.
void Put32(uint32_t v, char* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

DbtMemo::DbtMemo(const std::string& hostPath, bool readOnly, Layout layout)
    : path_(hostPath), layout_(layout) {
  // O_CLOEXEC keeps the descriptor out of child processes started with exec.
  fd_ = ::open(hostPath.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) throw RuntimeError("Memodatei fehlt: " + hostPath, FileErrorText(errno));
  // Closes the descriptor before throwing, because the destructor does not run when a constructor
  // throws.
  auto refuse = [&](const std::string& what) {
    ::close(fd_);
    fd_ = -1;
    throw RuntimeError("Memodatei beschädigt: " + hostPath, what);
  };
  struct stat st;
  // A file under 4 bytes cannot hold the next-free-block word.
  if (::fstat(fd_, &st) != 0 || st.st_size < 4) refuse("Dateikopf fehlt");
  // The terminated layout, and files too short to hold bytes 20-21, keep the default of 512.
  if (layout == Layout::kLengthPrefixed && st.st_size >= 22) {
    unsigned char size[2];
    PreadExact(fd_, size, 2, 20, path_);
    // Little-endian: bytes 00 02 give 512, and bytes 00 40 give 16384, the largest accepted size
    // (32 blocks of 512).
    uint32_t bytes = size[0] | (size[1] << 8);
    // Zero means the default, so blockSize_ keeps 512.
    if (bytes != 0) {
      if (bytes % 512 != 0 || bytes > 32 * 512)
        refuse("Blockgröße " + std::to_string(bytes) + " ist kein Vielfaches von 512 bis 16384");
      blockSize_ = bytes;
    }
  }
}

DbtMemo::~DbtMemo() { CloseFile(fd_); }

void DbtMemo::journalWith(TableJournal& journal) {
  // Without an open descriptor there is nothing to watch.
  if (fd_ >= 0) journal.watch(fd_, TableJournal::Role::kMemo, path_);
}

void DbtMemo::Create(const std::string& hostPath) {
  // Header block only, with next free block 1, so the first memo goes to block 1.
  std::string block(kTerminatedBlockSize, '\0');
  block[0] = 1;
  block[16] = 0x03;
  WriteWholeFile(hostPath, block);
}

std::string DbtMemo::read(uint64_t block, std::string* text) const {
  text->clear();
  struct stat st;
  // The size is read on each call because appends may have grown the file since it was opened.
  if (::fstat(fd_, &st) != 0) throw RuntimeError("Memodatei nicht lesbar: " + path_);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t start = block * blockSize_;
  // Block 0 is the header. For example, with 512-byte blocks and a 2048-byte file, blocks 1-3 are
  // valid and block 4 starts at the end.
  if (block == 0 || block > size / blockSize_ || start >= size)
    return "Memoblock " + std::to_string(block) + " liegt außerhalb der Memodatei " + path_;
  // 4096 bytes, enough for the 8-byte length header and a first chunk of terminated text.
  char buf[kTerminatedBlockSize * 8];
  size_t n = PreadSome(fd_, buf, sizeof buf, start, path_);
  // A memo counts as length-prefixed only if at least 8 bytes were read and the marker matches;
  // otherwise it is read as terminated text, whatever the table's layout.
  if (n >= kLengthHeader && std::memcmp(buf, kLengthMarker, 4) == 0) {
    uint32_t length = Get32(reinterpret_cast<const unsigned char*>(buf) + 4);
    if (length < kLengthHeader)
      return "Memoblock " + std::to_string(block) + ": Länge " + std::to_string(length) +
             " kürzer als der Blockkopf";
    // For example, a memo at offset 1024 with length 600 in a 1500-byte file would end at 1624, so
    // it is refused.
    if (start + length > size)
      return "Memo in Block " + std::to_string(block) + " reicht über das Ende der Memodatei " +
             path_ + " hinaus (abgeschnitten)";
    // The text is read again straight from the file, so a memo longer than the buffer is read
    // whole.
    text->resize(length - kLengthHeader);
    PreadExact(fd_, text->data(), text->size(), start + kLengthHeader, path_);
    return {};
  }
  uint64_t at = start;
  // Scans chunk by chunk for the first 0x1A; the text before it is the memo, so a second 0x1A
  // right after it is never looked at.
  while (n > 0) {
    const void* end = std::memchr(buf, 0x1A, n);
    if (end != nullptr) {
      // 1A 1A ends a memo; so does a single 1A (one-terminator writers).
      text->append(buf, static_cast<size_t>(static_cast<const char*>(end) - buf));
      return {};
    }
    text->append(buf, n);
    at += n;
    n = PreadSome(fd_, buf, sizeof buf, at, path_);
  }
  // Reaching the end of the file without 0x1A discards the partial text.
  text->clear();
  return "Memo in Block " + std::to_string(block) + " ohne Endemarke: Memodatei " + path_ +
         " abgeschnitten";
}

uint32_t DbtMemo::write(std::string_view text) {
  // The lock is held until Release's destructor runs, even when a throw leaves early, so the size
  // read and the header update happen under one lock.
  WaitWriteLock(fd_, kLockBase, 1);
  struct Release {
    int fd;
    ~Release() { Unlock(fd, kLockBase, 1); }
  } release{fd_};
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw RuntimeError("Memodatei nicht lesbar: " + path_);
  // The next free block in the header is only a hint, kept up for other
  // programs: a stale one would point into existing memos, a damaged one far
  // past the end would leave a gap of terabytes. A memo goes at the end.
  uint32_t endBlock = static_cast<uint32_t>((st.st_size + blockSize_ - 1) / blockSize_);
  // Only an empty file gives 0, and block 0 would overwrite the header.
  uint32_t next = endBlock == 0 ? 1 : endBlock;
  std::string body;
  if (layout_ == Layout::kLengthPrefixed) {
    body.assign(reinterpret_cast<const char*>(kLengthMarker), 4);
    body.resize(kLengthHeader);
    // The stored length includes the 8 header bytes; for example, 100 bytes of text store 108.
    Put32(static_cast<uint32_t>(text.size()) + kLengthHeader, body.data() + 4);
    body.append(text);
  } else {
    body.assign(text);
    for (char& c : body) {
      if (c == 0x1A) c = ' ';
    }
    body += "\x1A\x1A";
  }
  // Pads to whole blocks so that the next append starts on a block boundary; for example, 1000
  // bytes with 512-byte blocks become 2 blocks, 1024 bytes.
  size_t blocks = (body.size() + blockSize_ - 1) / blockSize_;
  body.resize(blocks * blockSize_, '\0');
  PwriteAll(fd_, body.data(), body.size(), static_cast<uint64_t>(next) * blockSize_, path_);
  char out[4];
  // The header's next free block becomes the block after this memo; for example, a memo at block 3
  // spanning 2 blocks writes 5.
  Put32(next + static_cast<uint32_t>(blocks), out);
  PwriteAll(fd_, out, 4, 0, path_);
  return next;
}

void DbtMemo::sync() {
  // Only an open descriptor is synced.
  if (fd_ >= 0) SyncData(fd_, path_);
}

}  // namespace kalvento::rt::db
