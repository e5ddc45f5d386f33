// NtxFile::ReadDefinition: the header page alone, for rebuilding an index
// whose tree cannot be trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/ntx/ntx_format.h"
#include "runtime/files.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt::db {

NtxDefinition NtxFile::ReadDefinition(const std::string& hostPath) {
  auto fault = [&hostPath](const std::string& what) -> RuntimeError {
    return RuntimeError("Indexkopf nicht lesbar: " + hostPath, what);
  };
  // Non-blocking, so that a FIFO planted under the name cannot hang the open.
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw fault(FileErrorText(errno));
  struct stat st {};
  uint8_t page[ntx::kPageSize] = {};
  ssize_t got = -1;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISREG(st.st_mode)) {
    got = ::pread(fd, page, sizeof page, 0);
    if (got < 0) error = errno;
  }
  ::close(fd);
  if (error != 0) throw fault(FileErrorText(error));
  if (!S_ISREG(st.st_mode)) throw fault("keine gewöhnliche Datei");
  if (got != static_cast<ssize_t>(sizeof page))
    throw fault("Kopfseite unvollständig (" + std::to_string(st.st_size) + " Bytes)");
  ntx::NtxHeader header;
  std::string problem = ntx::ParseDefinition(page, &header);
  if (!problem.empty()) throw fault(problem);
  return NtxDefinition{header.expression, header.condition, header.unique, header.descending};
}

}  // namespace kalvento::rt::db
