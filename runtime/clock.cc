/*
 * Holds the process-wide clock and the hooks the real clock hands its pauses and waits to.
 * CurrentClock answers whatever a ScopedClock installed, or one RealClock when none is installed.
 * The pause and wait handlers replace plain sleeps inside RealClock once set. The bounded loops
 * here step a few milliseconds at a time and recompute the time left on each pass.
 */
#include "runtime/clock.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kalvento::rt {
namespace {

RealClock& TheRealClock() {
  static RealClock clock;
  return clock;
}

// Null means the RealClock. ScopedClock objects must end in the reverse order they began, since
// each one restores the pointer it replaced.
std::atomic<Clock*> currentClock{nullptr};

PauseHandler& ThePauseHandler() {
  static PauseHandler handler;
  return handler;
}

WaitHandler& TheWaitHandler() {
  static WaitHandler handler;
  return handler;
}

// How often a plain wait (no window layer) looks at its condition.
constexpr Clock::Duration kPlainWaitStep{20};
// How often a wait for the outside world looks at it.
constexpr Clock::Duration kOutsideStep{10};
// The longest real time a virtual clock waits for the outside world.
constexpr std::chrono::seconds kVirtualOutsideBound{60};

}  // namespace

Clock& CurrentClock() {
  Clock* c = currentClock.load();
  return c ? *c : TheRealClock();
}

ScopedClock::ScopedClock(Clock& clock) : previous_(currentClock.exchange(&clock)) {}

ScopedClock::~ScopedClock() { currentClock.store(previous_); }

void SetPauseHandler(PauseHandler handler) { ThePauseHandler() = std::move(handler); }

void SetWaitHandler(WaitHandler handler) { TheWaitHandler() = std::move(handler); }

bool Clock::waitFor(Duration d, const std::function<bool()>& ready) {
  if (ready()) return true;
  sleepFor(d);
  return ready();
}

bool RealClock::waitFor(Duration d, const std::function<bool()>& ready) {
  if (ready()) return true;
  // When the length is zero or less and ready does not hold, the answer is false and the wait
  // handler is never called.
  if (d <= Duration::zero()) return false;
  TimePoint deadline = now() + d;
  if (TheWaitHandler()) return TheWaitHandler()(deadline, ready);
  while (!ready()) {
    TimePoint t = now();
    if (t >= deadline) return false;
    // The time left is cut to whole milliseconds, so one more is added: with 0.4 ms left, the
    // sleep is 1 ms instead of 0, and the next pass sees the deadline passed.
    std::this_thread::sleep_for(std::min<Duration>(
        kPlainWaitStep, std::chrono::duration_cast<Duration>(deadline - t) + Duration(1)));
  }
  return true;
}

bool Clock::waitForOutside(Duration limit, const std::function<bool()>& done) {
  TimePoint deadline = now() + limit;
  while (!done()) {
    TimePoint t = now();
    if (t >= deadline) return false;
    sleepFor(std::min<Duration>(kOutsideStep,
                                std::chrono::duration_cast<Duration>(deadline - t) + Duration(1)));
  }
  return true;
}

void RealClock::sleepFor(Duration d) {
  if (d <= Duration::zero()) return;
  TimePoint deadline = now() + d;
  if (ThePauseHandler()) {
    ThePauseHandler()(deadline);
  } else {
    std::this_thread::sleep_until(deadline);
  }
}

void VirtualClock::sleepFor(Duration d) {
  // A negative length still counts as a zero sleep: it is recorded and onSleep runs.
  if (d < Duration::zero()) d = Duration::zero();
  elapsed_ += d;
  sleeps_.push_back(d);
  if (onSleep_) onSleep_(d);
}

bool VirtualClock::waitForOutside(Duration limit, const std::function<bool()>& done) {
  outsideWaits_.push_back(limit);
  auto realDeadline = std::chrono::steady_clock::now() + kVirtualOutsideBound;
  while (!done()) {
    if ((givesUp_ && givesUp_()) || std::chrono::steady_clock::now() >= realDeadline) {
      // Giving up, or the real minute passing, moves virtual time by the whole limit before done
      // is asked one last time; a child that finishes first leaves virtual time unchanged.
      elapsed_ += limit;
      return done();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Each hundredth is 10 ms, so Sleep(1) pauses 10 ms on the current clock.
void Sleep(int hundredths) { CurrentClock().sleepFor(Clock::Duration(10LL * hundredths)); }

}  // namespace kalvento::rt
