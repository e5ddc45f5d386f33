/*
 * Drives RunStartSequence through its fixed order: table engine setup, the AppSys routine, the
 * named start routine, then the exit handlers, with the error level returned as the status. The
 * fixture records each step and each presented error through hooks installed in SetUp. It works in
 * a temporary directory it enters, so each test sees its own error log file. Runtime errors are
 * presented once, appended to the log with the calling routines' names, and still let the exit
 * handlers run; the _quit routine ends the sequence early without any message.
 */
#include "runtime/start_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/routines.h"
#include "tests/support/temp_dir.h"

namespace kalvento::rt {
namespace {

class StartSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error level is global, so a level left by an earlier test would otherwise become this
    // test's exit status.
    SetErrorLevel(0);
    SetErrorPresenter([this](const RuntimeError& e) { presented_.push_back(e.what()); });
    SetTableEngineSetup([this] { steps_.push_back("tables"); });
    RegisterRoutine("AppSys", [this](const Args&) {
      steps_.push_back("AppSys");
      return Value();
    });
    AddExitHandler([this] { steps_.push_back("exit"); });
  }
  // The hooks capture this, so they are cleared before the fixture is gone.
  void TearDown() override {
    SetErrorLevel(0);
    SetErrorPresenter(nullptr);
    SetTableEngineSetup(nullptr);
  }

  testing::TempDir cwd_{/*enter=*/true};
  std::vector<std::string> steps_;
  std::vector<std::string> presented_;
};

TEST_F(StartSequenceTest, RunsSetUpStartAndExitInOrder) {
  RegisterRoutine("StartFine", [this](const Args&) {
    steps_.push_back("start");
    return Value();
  });
  // The lower-case name still finds the routine registered as "StartFine": routine lookup ignores
  // letter case.
  EXPECT_EQ(RunStartSequence("startfine"), 0);
  EXPECT_EQ(steps_, (std::vector<std::string>{"tables", "AppSys", "start", "exit"}));
  EXPECT_TRUE(presented_.empty());
  EXPECT_FALSE(FileExists(kErrorLogName));
}

TEST_F(StartSequenceTest, ErrorLevelBecomesTheExitStatus) {
  RegisterRoutine("StartWithLevel", [](const Args&) {
    SetErrorLevel(3);
    return Value();
  });
  EXPECT_EQ(RunStartSequence("StartWithLevel"), 3);
}

TEST_F(StartSequenceTest, RuntimeErrorIsShownLoggedAndEndsNonZeroAfterExitHandlers) {
  RegisterRoutine("Failing_Step", [](const Args&) -> Value { throw RuntimeError("data type error", "x + 1"); });
  RegisterRoutine("StartFailing", [this](const Args&) {
    steps_.push_back("start");
    // The error is thrown one call deeper, so the log must name both routines.
    return CallRoutine("Failing_Step");
  });
  EXPECT_NE(RunStartSequence("StartFailing"), 0);
  EXPECT_EQ(steps_, (std::vector<std::string>{"tables", "AppSys", "start", "exit"}));
  ASSERT_EQ(presented_.size(), 1u);
  EXPECT_EQ(presented_[0], "data type error: x + 1");

  std::string log = MemoRead(kErrorLogName);
  EXPECT_NE(log.find("data type error: x + 1"), std::string::npos);
  // Routine names appear upper-cased in the log, whatever case they were registered with.
  EXPECT_NE(log.find("FAILING_STEP"), std::string::npos);
  EXPECT_NE(log.find("STARTFAILING"), std::string::npos);
}

TEST_F(StartSequenceTest, MissingStartRoutineIsUndefinedFunction) {
  EXPECT_NE(RunStartSequence("NoStartHere"), 0);
  ASSERT_EQ(presented_.size(), 1u);
  // The message keeps the name in the case it was asked for.
  EXPECT_EQ(presented_[0], "undefined function: NoStartHere");
  // A second error appends to the log rather than replacing it.
  RunStartSequence("NoStartEither");
  std::string log = MemoRead(kErrorLogName);
  EXPECT_NE(log.find("NoStartHere"), std::string::npos);
  EXPECT_NE(log.find("NoStartEither"), std::string::npos);
}

TEST_F(StartSequenceTest, QuitEndsInOrderWithTheErrorLevelAndNoMessage) {
  RegisterRoutine("StartQuitting", [this](const Args&) {
    steps_.push_back("start");
    SetErrorLevel(4);
    CallRoutine("_quit");
    // Never recorded: _quit leaves the start routine at once, yet the exit handlers still run.
    steps_.push_back("after quit");
    return Value();
  });
  EXPECT_EQ(RunStartSequence("StartQuitting"), 4);
  EXPECT_EQ(steps_, (std::vector<std::string>{"tables", "AppSys", "start", "exit"}));
  EXPECT_TRUE(presented_.empty());
  EXPECT_FALSE(FileExists(kErrorLogName));
}

}  // namespace
}  // namespace kalvento::rt
