#pragma once

#include <string>
#include <vector>

#include "runtime/clock.h"

namespace kalvento::rt {

// The outcome of RunProgram.
struct ProgramRun {
  enum class Outcome {
    kEnded,       // the program ran and ended; `status` is its wait status
    kKilled,      // it ran past the limit and was killed
    kNotStarted,  // it could not be started; `error` is the errno
  };
  Outcome outcome = Outcome::kNotStarted;
  int status = 0;
  int error = 0;
};

// Starts the program at the host path `program` with `args` as its arguments
// (argv[1] ...), each handed over as it stands: no shell, no splitting, no
// quoting. Standard input is /dev/null; output and error are the caller's.
// Waits for its end through the current clock's waitForOutside, so windows
// keep painting and tests can bound the wait; a program still running after
// `limit` is killed (SIGKILL) and reaped. Call from one thread at a time per
// child; it reaps only its own child.
// True when the system can hand `args` to `program` with this process's
// environment: every argument within the limit for one argument, and all of
// them together within the limit for a program's start.
bool FitsCommandLine(const std::string& program, const std::vector<std::string>& args);

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      Clock::Duration limit);

// RunProgram, the program also holding the open file descriptions of
// `inherited` (under the same numbers), so that locks placed on them last as
// long as the program does, should this process end first. The descriptors
// are handed on only to this program; call from the one thread that starts
// programs.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      Clock::Duration limit, const std::vector<int>& inherited);

}  // namespace kalvento::rt
