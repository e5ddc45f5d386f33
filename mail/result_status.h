#pragma once

#include <string>
#include <string_view>

namespace kalvento::mail {

// What a result file of the mail client says, as the dispatcher reads it: the
// failure status anywhere in the text wins, then the accepted status; each
// must stand exactly as the client writes it ("status": "failure"). Text
// escaped inside a JSON string can never stand so. Pure functions but for the
// file read, which is bounded.
enum class ResultStatus {
  kNone,      // no result file, or one that cannot be read
  kFailure,
  kAccepted,
  kNeither,   // a file that says neither
};

// The longest result the dispatcher reads; a longer one is read only so far
// (the status is the client's first member).
inline constexpr size_t kResultLimit = 64 * 1024;

ResultStatus ResultStatusOf(std::string_view text);

// The status of the plain file at `hostPath` (a link, FIFO or folder there is
// kNone, never opened for reading).
ResultStatus ReadResultStatus(const std::string& hostPath);

}  // namespace kalvento::mail
