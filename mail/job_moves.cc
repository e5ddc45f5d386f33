/*
 * Moves job files between folder indexes without replacing anything. MoveBetween checks the target
 * for the name in any case and removes an exact match only when allowed, then moves the file. Any
 * problem comes back as German text built by MoveProblem.
 */
#include "mail/job_moves.h"

#include <unistd.h>

#include <cerrno>

#include "runtime/code_page.h"
#include "runtime/files.h"

namespace kalvento::mail {

std::string MoveProblem(const std::string& from, const std::string& to, const rt::MoveResult& r,
                        const std::string& crlf) {
  std::string text = "Die Datei" + crlf + rt::AsUtf8(from) + crlf;
  // When the failed step is the removal of the source, the copy already exists in the target, so
  // the text says copied but not deleted.
  if (r.step == rt::MoveResult::Step::kRemoveSource) {
    text += "wurde nach" + crlf + rt::AsUtf8(to) + crlf + "kopiert, ließ sich aber nicht löschen:";
  } else {
    text += "konnte nicht nach" + crlf + rt::AsUtf8(to) + crlf + "verschoben werden:";
  }
  return text + crlf + rt::FileErrorText(r.error) + crlf + "Der Sendelauf wurde angehalten.";
}

std::optional<std::string> MoveBetween(rt::FolderIndex& from, const std::string& name,
                                       rt::FolderIndex& to, const std::string& crlf,
                                       bool replaceExact) {
  // The target is listed again first so that a file that arrived since the last listing still
  // blocks the move.
  to.refresh();
  if (std::optional<std::string> there = to.findIgnoringCase(name)) {
    if (!(replaceExact && *there == name)) {
      return MoveProblem(from.path(name), to.path(*there), rt::MoveResult{EEXIST, rt::MoveResult::Step::kTarget},
                         crlf);
    }
    if (::unlink(to.path(name).c_str()) != 0 && errno != ENOENT) {
      return MoveProblem(from.path(name), to.path(name), rt::MoveResult{errno, rt::MoveResult::Step::kTarget},
                         crlf);
    }
  }
  if (rt::MoveResult r = rt::MoveHostFile(from.path(name), to.path(name)); !r) {
    return MoveProblem(from.path(name), to.path(name), r, crlf);
  }
  return std::nullopt;
}

}  // namespace kalvento::mail
