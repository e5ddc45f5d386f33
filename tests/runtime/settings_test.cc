/*
 * Checks the numbered settings store. Set with only a number reads the value, and with a value it
 * stores it and answers the value held before. Registered setting routines reach the same store by
 * the name SET in any letter case, and numbers outside the table throw an argument error.
 */
#include "runtime/settings.h"

#include <gtest/gtest.h>

#include "runtime/routines.h"
#include "runtime/runtime_error.h"

namespace kalvento::rt {
namespace {

TEST(Settings, SetAnswersThePreviousValueAndKeepsTheNewOne) {
  EXPECT_EQ(Set(43), Value());  // never set
  EXPECT_EQ(Set(43, Value(1)), Value());
  EXPECT_EQ(Set(43), Value(1));
  EXPECT_EQ(Set(43, Value("zwei")), Value(1));
  EXPECT_EQ(Set(44), Value());  // each number on its own
  RegisterSettingRoutines();
  // The routine call stores 1 and answers "zwei", which is the value the plain Set calls left at
  // 43.
  EXPECT_EQ(CallRoutine("SET", {Value(43), Value(1)}), Value("zwei"));
  EXPECT_EQ(CallRoutine("set", {Value(43)}), Value(1));
  // Stores the default Value back into 43 so that later tests find it as if never set.
  Set(43, Value());
}

TEST(Settings, ANumberOutsideTheTableIsAnArgumentError) {
  for (int n : {0, -1, 1000}) {
    try {
      Set(n, Value(1));
      ADD_FAILURE() << n;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.description(), "argument error");
    }
  }
  RegisterSettingRoutines();
  // A text argument such as "43" is refused just as an out-of-range number is.
  EXPECT_THROW(CallRoutine("Set", {Value("43")}), RuntimeError);
}

}  // namespace
}  // namespace kalvento::rt
