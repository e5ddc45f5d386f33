#pragma once

#include <memory>
#include <string>

#include "runtime/folder_index.h"

namespace kalvento::mail {

// The host folders of one data directory that a sending run works in, looked
// up once (the DOS mapping of the data directory and the folder names) and
// kept as indexes, so that a job's files are found by the folder's host path
// and the name as listed, never mapped again. One thread.
class JobFolders {
 public:
  explicit JobFolders(const std::string& cDatver);

  rt::FolderIndex& outbox() { return outbox_; }
  rt::FolderIndex& failure() { return failure_; }
  // The index of a job's sent folder (its DOS path under the data directory);
  // the index of the last one asked for is kept.
  rt::FolderIndex& sent(const std::string& sentFolder);
  // The host path of the mail client.
  const std::string& client() const { return client_; }

 private:
  rt::FolderIndex outbox_;
  rt::FolderIndex failure_;
  std::string client_;
  std::string sentFolder_;
  std::unique_ptr<rt::FolderIndex> sent_;
};

}  // namespace kalvento::mail
