/*
 * Maps the outbox and failure folders and the mail client of a data directory once, at
 * construction. The sent folder's index is rebuilt only when a different folder is asked for.
 */
#include "mail/job_folders.h"

#include "mail/job_paths.h"
#include "runtime/host_path.h"

namespace kalvento::mail {

JobFolders::JobFolders(const std::string& cDatver)
    : outbox_(rt::HostPath(cDatver + kOutboxFolder)),
      failure_(rt::HostPath(cDatver + kFailureFolder)),
      client_(rt::HostPath(cDatver + "CMail\\cmail.exe")) {}

rt::FolderIndex& JobFolders::sent(const std::string& sentFolder) {
  if (!sent_ || sentFolder != sentFolder_) {
    sent_ = std::make_unique<rt::FolderIndex>(rt::HostPath(sentFolder));
    sentFolder_ = sentFolder;
  }
  return *sent_;
}

}  // namespace kalvento::mail
