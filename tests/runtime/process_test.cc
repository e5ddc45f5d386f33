/*
 * Checks RunProgram, which starts a program with separate arguments and a time limit and reports
 * how the run went. The outcome can be kEnded, kNotStarted or kKilled, with the wait status in
 * status and an errno in error. The fixture installs a VirtualClock, so each wait is recorded and
 * the limit can pass without real time passing. FitsCommandLine tells in advance whether the
 * arguments would be refused with E2BIG.
 */
#include "runtime/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "runtime/files.h"
#include "tests/support/temp_dir.h"

namespace kalvento::rt {
namespace {

namespace fs = std::filesystem;
using Outcome = ProgramRun::Outcome;
using std::chrono::minutes;

// clock_ is declared before scope_, so it is built first and destroyed last. The ScopedClock
// therefore never outlives the clock it installs.
class ProcessTest : public ::testing::Test {
 protected:
  VirtualClock clock_;
  ScopedClock scope_{clock_};
  testing::TempDir dir_;
};

TEST_F(ProcessTest, EachArgumentArrivesWholeAndNoShellRuns) {
  std::string from = dir_.file("a file; with blanks");
  // The target name is full of shell syntax. Only two entries afterwards shows no shell ran and no
  // "pwned" files were made.
  std::string to = dir_.file("$(touch pwned) `touch pwned2` | x & y > z");
  MemoWrit(from, "payload");
  ProgramRun run = RunProgram("/bin/cp", {from, to}, minutes(10));
  ASSERT_EQ(run.outcome, Outcome::kEnded);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_EQ(MemoRead(to), "payload");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
  // The whole run is one outside wait of exactly the 10-minute limit, with no sleeps in between.
  EXPECT_EQ(clock_.outsideWaits(), (std::vector<Clock::Duration>{minutes(10)}));
  EXPECT_TRUE(clock_.sleeps().empty());
}

TEST_F(ProcessTest, ExitStatusIsReported) {
  ProgramRun run = RunProgram("/bin/false", {}, minutes(1));
  ASSERT_EQ(run.outcome, Outcome::kEnded);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0);
}

TEST_F(ProcessTest, AProgramThatCannotStartIsNotStarted) {
  ProgramRun run = RunProgram(dir_.file("missing.exe"), {}, minutes(1));
  EXPECT_EQ(run.outcome, Outcome::kNotStarted);
  EXPECT_EQ(run.error, ENOENT);
  MemoWrit(dir_.file("plain.txt"), "not a program");
  // A file without execute permission is refused with EACCES before anything runs.
  EXPECT_EQ(RunProgram(dir_.file("plain.txt"), {}, minutes(1)).error, EACCES);
}

TEST_F(ProcessTest, WhatDoesNotFitTheCommandLineIsKnownBeforeTheStart) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool fits;
  };
  // 100 KiB in one argument fits, but 200 KiB in one argument does not. 1000 arguments of 100 KiB
  // each, about 100 MiB in all, fail together. RunProgram must refuse exactly the cases
  // FitsCommandLine rejects.
  const Case cases[] = {
      {"short", {"-body:Text"}, true},
      {"100 KiB", {std::string(100 * 1024, 'x')}, true},
      {"200 KiB in one argument", {"-body:" + std::string(200 * 1024, 'x')}, false},
      {"100 MiB in pieces", std::vector<std::string>(1000, std::string(100 * 1024, 'x')), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitsCommandLine("/bin/true", c.args), c.fits) << c.what;
    ProgramRun run = RunProgram("/bin/true", c.args, minutes(1));
    EXPECT_EQ(run.outcome == Outcome::kNotStarted && run.error == E2BIG, !c.fits) << c.what;
  }
}

TEST_F(ProcessTest, AProgramPastItsLimitIsKilled) {
  // The wait reports giving up, so the virtual clock jumps the full 10 minutes. The sleeping
  // program is then killed with SIGKILL.
  clock_.setOutsideGivesUp([] { return true; });
  auto before = clock_.now();
  ProgramRun run = RunProgram("/bin/sleep", {"1000"}, minutes(10));
  EXPECT_EQ(run.outcome, Outcome::kKilled);
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL);
  EXPECT_EQ(clock_.now() - before, minutes(10));
}

}  // namespace
}  // namespace kalvento::rt
