/*
 * Implements the retry loops: both timed schemes share one countdown loop that pauses with Inkey
 * after each failed attempt, and RetryOrQuit repeats a bounded scheme until it succeeds or the
 * user declines.
 */
#include "tables/retry.h"

#include "runtime/start_sequence.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/keyboard.h"

namespace kalvento::tables {
namespace {

bool RetryWhileWaitLasts(double wait, double step, const std::function<bool()>& attempt) {
  // Zero is tested once, before counting down, so a wait that reaches zero by subtraction ends the
  // loop instead of turning it endless.
  const bool forever = wait == 0;
  while (forever || wait > 0) {
    if (attempt()) return true;
    rt::ui::Inkey(step);
    wait -= step;
  }
  return false;
}

}  // namespace

bool RetryEachSecond(double wait, const std::function<bool()>& attempt) {
  return RetryWhileWaitLasts(wait, 1, attempt);
}

bool RetryEachHalfSecond(double wait, const std::function<bool()>& attempt) {
  if (attempt()) return true;
  return RetryWhileWaitLasts(wait, 0.5, attempt);
}

void RetryOrQuit(const std::function<bool()>& bounded, const std::string& message,
                 const std::string& title) {
  while (!bounded()) {
    int answer = rt::ui::ConfirmBox(rt::ui::SetAppWindow(), message, title, rt::ui::kBoxYesNo,
                                    rt::ui::kBoxQuestion);
    if (answer != rt::ui::kAnswerYes) rt::Quit();
  }
}

}  // namespace kalvento::tables
