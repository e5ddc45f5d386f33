/*
 * Starts a program directly, without a shell, and waits for it a bounded time. FitsCommandLine
 * checks arguments and environment against the kernel's limits before a start. RunProgram spawns
 * with standard input on /dev/null and this process's environment, lets chosen descriptors cross
 * by clearing close-on-exec only around the spawn, then waits through the clock with a waitpid
 * that does not block; past the limit the child is killed and reaped.
 */
#include "runtime/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kalvento::rt {

bool FitsCommandLine(const std::string& program, const std::vector<std::string>& args) {
  // One string may fill 32 pages (with its terminating zero); all strings and
  // their pointers together may fill what sysconf calls ARG_MAX.
  const size_t oneLimit = 32 * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // May be -1 when the system names no limit; then only the per-string limit is checked.
  const long total = ::sysconf(_SC_ARG_MAX);
  size_t used = 0;
  auto count = [&](size_t length) {
    // Bytes, the terminating zero and one pointer each; with 4096-byte pages one string may hold
    // at most 131071 bytes.
    used += length + 1 + sizeof(char*);
    return length + 1 <= oneLimit;
  };
  bool fits = count(program.size());
  for (const std::string& a : args) fits = count(a.size()) && fits;
  for (char** e = environ; *e != nullptr; ++e) fits = count(std::strlen(*e)) && fits;
  // Two pointers more for the null ends of argv and envp.
  return fits && (total <= 0 || used + sizeof(char*) * 2 <= static_cast<size_t>(total));
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      Clock::Duration limit) {
  return RunProgram(program, args, limit, {});
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      Clock::Duration limit, const std::vector<int>& inherited) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // Open for the start only: the program keeps them, this process's later
  // children do not get them.
  std::vector<int> flags;
  for (int fd : inherited) {
    // The old flags are restored after the spawn; a descriptor whose F_GETFD fails is left alone,
    // its -1 kept so indexes still match.
    flags.push_back(::fcntl(fd, F_GETFD));
    if (flags.back() >= 0) ::fcntl(fd, F_SETFD, flags.back() & ~FD_CLOEXEC);
  }
  // Not searched in PATH; the error comes back as the return value, not in errno.
  int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  for (size_t i = 0; i < inherited.size(); ++i) {
    // Restored whether the spawn worked or not.
    if (flags[i] >= 0) ::fcntl(inherited[i], F_SETFD, flags[i]);
  }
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
    // A failed waitpid (the child already reaped elsewhere) also ends the wait, leaving status
    // untouched.
    reaped = r == pid || r < 0;
    return reaped;
  };
  if (CurrentClock().waitForOutside(limit, ended)) {
    run.outcome = ProgramRun::Outcome::kEnded;
    return run;
  }
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait returns and leaves no zombie.
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  run.outcome = ProgramRun::Outcome::kKilled;
  return run;
}

}  // namespace kalvento::rt
