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

// Moves a plain file to `to` (DOS paths, through HostPath), replacing a file of
// that name there, so that a complete copy exists at every moment: a rename
// where the file system allows it; otherwise a copy beside the target that is
// flushed, read back and compared, renamed into place, and only then the
// source deleted. A failure before that leaves the source untouched and no
// partial target; a source that cannot be deleted after the copy
// (kRemoveSource) leaves two complete copies.
// Safe from any thread for distinct files.
MoveResult MoveFile(std::string_view from, std::string_view to);

}  // namespace kalvento::rt
