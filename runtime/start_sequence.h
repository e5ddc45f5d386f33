#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/runtime_error.h"

namespace kalvento::rt {

// The process's start and end, as the platform runs them:
//   1. the error handler set-up,
//   2. the table-engine set-up (whatever SetTableEngineSetup registered),
//   3. the public routine "AppSys" when one is registered,
//   4. the start routine, by name,
//   5. the exit routine: every exit handler, newest first (tables closed and flushed).
// A RuntimeError from steps 2 to 4 is caught here and nowhere else: it is
// presented (standard error unless a window layer set a presenter), appended to
// the error log in the current directory with the chain of routines where it
// arose, the exit handlers run, and the result is a non-zero status.
// Otherwise the result is the error level the program set (0 by default).
// A Quit() from steps 2 to 4 ends the run the same orderly way as a return of
// the start routine: exit handlers, then the error level; nothing is shown or
// logged, since ending was the user's choice.
int RunStartSequence(std::string_view startRoutine);

// What Quit() throws on its way to the start sequence. It is no RuntimeError,
// so error handling lets it pass; code that catches everything must rethrow it.
class ProgramEnd {};

// The platform's _QUIT: ends the program at once and in order. The calls in
// progress are unwound (no further code of theirs runs, their windows and
// scopes go), then the start sequence runs the exit handlers and the process
// ends with the error level. Registered by name as "_QUIT" by
// RegisterStartRoutines, which the start sequence calls.
[[noreturn]] void Quit();
void RegisterStartRoutines();

// The file in the current directory that collects runtime errors.
inline constexpr const char* kErrorLogName = "kalvento-error.log";

// Registration points for the layers that come with the runtime.
void SetTableEngineSetup(std::function<void()> setup);
void AddExitHandler(std::function<void()> handler);
void SetErrorPresenter(std::function<void(const RuntimeError&)> presenter);

// The process's exit status once the start routine returns (the platform's ErrorLevel).
void SetErrorLevel(int level);
int ErrorLevel();

// Appends one entry for `error` to the error log; false if the log cannot be written.
bool AppendErrorLog(const RuntimeError& error);

}  // namespace kalvento::rt
