#pragma once

#include <functional>
#include <string>

namespace kalvento::tables {

// The retry schemes of the table routines, run on the calling thread, which
// they block while they pause or ask. Every pause is an Inkey with a
// timeout on the runtime clock: a key press ends it early and is taken from
// the keyboard buffer. Both return true as soon as `attempt` succeeds.
//
// Each second (Net_use): while `wait` lasts (for ever when it is 0), one
// attempt, then a pause of a second; `wait` counts down by 1, so 5 gives five
// attempts, 2.5 three, a negative wait none. The pause follows the last
// failed attempt too.
bool RetryEachSecond(double wait, const std::function<bool()>& attempt);

// Each half second (REC_LOCK, ADD_REC): one attempt first, then as above with
// half-second pauses and `wait` counting down by 0.5: 5 gives 11 attempts,
// a negative wait one.
bool RetryEachHalfSecond(double wait, const std::function<bool()>& attempt);

// The insisting loop: runs `bounded` until it succeeds; after each failure it
// asks the user (a Yes/No question box with a question icon, owned by the
// application window) whether to go on. Yes starts a fresh round; any other
// answer ends the program at once (rt::Quit), so it returns only on success.
void RetryOrQuit(const std::function<bool()>& bounded, const std::string& message,
                 const std::string& title);

}  // namespace kalvento::tables
