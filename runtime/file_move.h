#pragma once

#include <string>
#include <string_view>

namespace kalvento::rt {

// The outcome of MoveFile. On failure `error` is the errno of the step that
// failed and `step` says which.
struct MoveResult {
  enum class Step { kNone, kSource, kTarget, kVerify, kRemoveSource };
  int error = 0;
  Step step = Step::kNone;
  explicit operator bool() const { return error == 0; }
};

// Moves a plain file to `to` (DOS paths, through HostPath) and never replaces
// anything: a target that is there (in any case of its name, as HostPath
// matches names) fails with EEXIST at step kTarget. A complete copy exists at
// every moment: a rename that refuses to replace where the file system allows
// it (else a hard link and the source's removal); otherwise a copy beside the
// target that is flushed, read back and compared, put into place without
// replacing, and only then the source deleted. A failure before that leaves
// the source untouched and no partial target; a source that cannot be deleted
// after the copy (kRemoveSource) leaves two complete copies.
// Safe from any thread for distinct files.
MoveResult MoveFile(std::string_view from, std::string_view to);

// MoveFile on host paths taken as they are: no mapping, no matching of case;
// only a target of exactly that name counts as there.
MoveResult MoveHostFile(const std::string& src, const std::string& dst);

}  // namespace kalvento::rt
