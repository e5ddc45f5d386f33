/*
 * Runs the process's start sequence and keeps its shared state (table-engine set-up, exit
 * handlers, error presenter, error level) in one function-local static, so registrations made
 * before RunStartSequence are seen by it. Runtime errors and Quit travel as exceptions up to
 * RunStartSequence, which catches them in one place, presents and logs a RuntimeError, then runs
 * the exit handlers and answers the status.
 */
#include "runtime/start_sequence.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <vector>

#include "runtime/routines.h"

namespace kalvento::rt {
namespace {

struct StartState {
  std::function<void()> tableEngineSetup;
  std::vector<std::function<void()>> exitHandlers;
  std::function<void(const RuntimeError&)> presenter;
  int errorLevel = 0;
};

StartState& State() {
  static StartState state;
  return state;
}

void PresentOnStandardError(const RuntimeError& error) {
  std::cerr << "Laufzeitfehler: " << error.what() << '\n';
  if (!error.where().empty()) std::cerr << "Aufgerufen von: " << error.where().front() << '\n';
}

void SetUpErrorHandler() {
  // A presenter set earlier by a window layer is kept; standard error is filled in only when none
  // was set, so HandleRuntimeError has a function to call.
  if (!State().presenter) State().presenter = PresentOnStandardError;
}

// The exit routine. Handlers may themselves fail; the remaining ones still run.
void RunExitHandlers() {
  std::vector<std::function<void()>> handlers;
  // Moving the list out first means handlers added while the handlers run are not run, and a
  // handler is not run twice; the stored list is left empty.
  handlers.swap(State().exitHandlers);
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    try {
      (*it)();
    } catch (const RuntimeError& error) {
      AppendErrorLog(error);
    } catch (const ProgramEnd&) {
      // Already ending: the remaining handlers still run.
    }
  }
}

void HandleRuntimeError(const RuntimeError& error) {
  State().presenter(error);
  AppendErrorLog(error);
}

}  // namespace

void SetTableEngineSetup(std::function<void()> setup) { State().tableEngineSetup = std::move(setup); }

void AddExitHandler(std::function<void()> handler) { State().exitHandlers.push_back(std::move(handler)); }

void SetErrorPresenter(std::function<void(const RuntimeError&)> presenter) {
  State().presenter = std::move(presenter);
}

void SetErrorLevel(int level) { State().errorLevel = level; }

int ErrorLevel() { return State().errorLevel; }

bool AppendErrorLog(const RuntimeError& error) {
  std::FILE* log = std::fopen(kErrorLogName, "ab");
  if (log == nullptr) return false;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // One entry: the time stamp, the error, one line per routine of the chain, then a blank line,
  // with CRLF line ends written as bytes since the file is opened in binary mode.
  std::fprintf(log, "%s\r\nFehler: %s\r\n", stamp, error.what());
  for (const std::string& routine : error.where()) std::fprintf(log, "Aufgerufen von: %s\r\n", routine.c_str());
  std::fputs("\r\n", log);
  return std::fclose(log) == 0;
}

void Quit() { throw ProgramEnd(); }

void RegisterStartRoutines() {
  RegisterRoutine("_QUIT", [](const Args&) -> Value { Quit(); });
}

int RunStartSequence(std::string_view startRoutine) {
  SetUpErrorHandler();
  RegisterStartRoutines();
  int status = 0;
  try {
    // The inner try turns exhausted memory into a RuntimeError, so the outer handler presents,
    // logs and ends it like any other runtime error.
    try {
      if (State().tableEngineSetup) State().tableEngineSetup();
      if (IsRoutine("AppSys")) CallRoutine("AppSys");
      CallRoutine(startRoutine);
      status = ErrorLevel();
    } catch (const std::bad_alloc&) {
      throw RuntimeError("memory exhausted");
    }
  } catch (const RuntimeError& error) {
    HandleRuntimeError(error);
    // An error forces a non-zero status: error level 0 gives 1, error level 3 gives 3.
    status = ErrorLevel() != 0 ? ErrorLevel() : 1;
  } catch (const ProgramEnd&) {
    status = ErrorLevel();
  }
  RunExitHandlers();
  return status;
}

}  // namespace kalvento::rt
