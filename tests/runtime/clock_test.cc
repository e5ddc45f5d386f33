/*
 * Checks the pluggable clock. ScopedClock installs a clock as CurrentClock for its scope and then
 * puts back the previous one, Sleep counts in hundredths of a second, and VirtualClock records
 * pauses without waiting. RealClock hands each non-zero pause to the pause handler as a deadline,
 * and waitForOutside polls a condition in short pauses up to a limit.
 */
#include "runtime/clock.h"

#include <gtest/gtest.h>

namespace kalvento::rt {
namespace {

using std::chrono::milliseconds;

TEST(ClockTest, SleepGoesThroughTheInstalledClockInHundredths) {
  VirtualClock clock;
  {
    ScopedClock scope(clock);
    auto before = CurrentClock().now();
    Sleep(100);
    Sleep(5);
    // Sleep(100) and Sleep(5) are 1000 ms and 50 ms, 1050 ms in all.
    EXPECT_EQ(CurrentClock().now() - before, milliseconds(1050));
  }
  EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{milliseconds(1000), milliseconds(50)}));
  EXPECT_NE(&CurrentClock(), &clock);  // the scope put the previous clock back
}

TEST(ClockTest, VirtualClockLetsATestActDuringAPause) {
  VirtualClock clock;
  int calls = 0;
  clock.setOnSleep([&](Clock::Duration d) {
    ++calls;
    EXPECT_EQ(d, milliseconds(10000));
  });
  clock.sleepFor(milliseconds(10000));
  EXPECT_EQ(calls, 1);
}

TEST(ClockTest, RealPauseIsHandedToThePauseHandler) {
  RealClock clock;
  std::vector<Clock::TimePoint> deadlines;
  SetPauseHandler([&](Clock::TimePoint deadline) { deadlines.push_back(deadline); });
  auto before = clock.now();
  clock.sleepFor(milliseconds(250));
  // A zero pause reaches no handler, so only one deadline is recorded.
  clock.sleepFor(milliseconds(0));  // nothing to wait for
  SetPauseHandler(nullptr);
  ASSERT_EQ(deadlines.size(), 1u);
  EXPECT_GE(deadlines[0] - before, milliseconds(250));
}

// A clock that keeps the default wait for the outside world and moves its
// time by each pause it is asked for.
class SteppingClock : public Clock {
 public:
  // Time starts at the epoch and only sleepFor moves it, so the inherited waitForOutside sees its
  // own pauses pass.
  TimePoint now() const override { return TimePoint{} + elapsed; }
  void sleepFor(Duration d) override {
    elapsed += d;
    pauses.push_back(d);
  }
  Duration elapsed{0};
  std::vector<Duration> pauses;
};

TEST(ClockTest, WaitForTheOutsidePausesInShortStepsUntilDoneOrTheLimit) {
  SteppingClock clock;
  int asked = 0;
  // The condition is false on the first two asks and true on the third, which gives two 10 ms
  // pauses.
  EXPECT_TRUE(clock.waitForOutside(milliseconds(60000), [&] { return ++asked == 3; }));
  EXPECT_EQ(clock.pauses, (std::vector<Clock::Duration>{milliseconds(10), milliseconds(10)}));
  clock.pauses.clear();
  EXPECT_FALSE(clock.waitForOutside(milliseconds(25), [] { return false; }));
  EXPECT_EQ(clock.pauses,
            (std::vector<Clock::Duration>{milliseconds(10), milliseconds(10), milliseconds(6)}));
}

TEST(ClockTest, VirtualWaitForTheOutsideRecordsItsLimitAndGivesUpWhenTold) {
  VirtualClock clock;
  EXPECT_TRUE(clock.waitForOutside(milliseconds(600000), [] { return true; }));
  EXPECT_EQ(clock.elapsed(), milliseconds(0));
  bool givesUp = false;
  clock.setOutsideGivesUp([&] { return givesUp = true; });
  // When the condition never holds, the virtual clock asks the give-up hook and moves by the whole
  // limit. Both limits are recorded in outsideWaits and none in sleeps.
  EXPECT_FALSE(clock.waitForOutside(milliseconds(600000), [] { return false; }));
  EXPECT_TRUE(givesUp);
  EXPECT_EQ(clock.elapsed(), milliseconds(600000));
  EXPECT_EQ(clock.outsideWaits(),
            (std::vector<Clock::Duration>{milliseconds(600000), milliseconds(600000)}));
  EXPECT_TRUE(clock.sleeps().empty());
}

}  // namespace
}  // namespace kalvento::rt
