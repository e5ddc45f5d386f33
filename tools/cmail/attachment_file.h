#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/cmail/send_outcome.h"

namespace kalvento::cmail {

// The largest attachment the client sends; a larger one is refused before
// the client connects.
inline constexpr std::uint64_t kMaxAttachmentBytes = 100ull * 1024 * 1024;

// The attachment's file, opened before connecting and read piece by piece
// while the mail is sent, so that memory does not grow with its size. Only a
// regular file is taken (a FIFO, a device or a folder could block or never
// end), and only up to kMaxAttachmentBytes. Not thread-safe; one object per
// mail.
class AttachmentFile {
 public:
  AttachmentFile() = default;
  ~AttachmentFile();
  AttachmentFile(const AttachmentFile&) = delete;
  AttachmentFile& operator=(const AttachmentFile&) = delete;

  // Opens `path` (DOS or host form); nothing when it can be sent, else the
  // failure (stage attachment, German reason naming the path as given).
  std::optional<SendOutcome> Open(const std::string& path);

  // The file's name without folders, in UTF-8.
  const std::string& fileName() const { return fileName_; }

  // Reads the next bytes, at most `most`, into `out` (replacing what it held);
  // `out` stays empty once the file is read whole. False with a German
  // `error` when reading fails or the file changed its size meanwhile.
  bool ReadNext(size_t most, std::string& out, std::string& error);

 private:
  std::string shownPath_;  // as given, in UTF-8
  std::string fileName_;
  int fd_ = -1;
  std::uint64_t left_ = 0;  // bytes not yet read of the size found at Open
};

}  // namespace kalvento::cmail
