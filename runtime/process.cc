#include "runtime/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace kalvento::rt {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      Clock::Duration limit) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (err != 0) {
    run.error = err;
    return run;
  }

  bool reaped = false;
  auto ended = [&] {
    if (reaped) return true;
    pid_t r;
    do {
      r = ::waitpid(pid, &run.status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    reaped = r == pid || r < 0;
    return reaped;
  };
  if (CurrentClock().waitForOutside(limit, ended)) {
    run.outcome = ProgramRun::Outcome::kEnded;
    return run;
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  run.outcome = ProgramRun::Outcome::kKilled;
  return run;
}

}  // namespace kalvento::rt
