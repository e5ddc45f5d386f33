// The table library's routines called by name, as code that knows only their
// names calls them.
#include "tables/routines_by_name.h"

#include <gtest/gtest.h>

#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/keyboard.h"
#include "tests/tables/table_layer_test_support.h"

namespace kalvento::tables {
namespace {

using rt::Value;
namespace db = rt::db;

class ByNameTest : public testing::BothStoresLayerTest {
 protected:
  // Registers the routines before each test, so CallRoutine finds them by name.
  ByNameTest() { RegisterTableLayerRoutines(); }
};

// The names are called in differing letter cases, as dbaufmachen and __setfunction show next to
// DBaufmachen and __SETFUNCTION elsewhere.
TEST_P(ByNameTest, EachRoutineAnswersUnderItsName) {
  EXPECT_TRUE(rt::IsRoutine("HPAR"));
  EXPECT_EQ(rt::CallRoutine("Net_use", {Value("C:\\daten\\kunden"), Value(true), Value(1)}),
            Value(true));
  // Closes any open area, so the alias checked next comes from the by-name open.
  db::DbCloseArea();
  EXPECT_EQ(rt::CallRoutine("dbaufmachen", {Value("C:\\daten\\kunden"), Value(), Value("S")}),
            Value(0));
  EXPECT_EQ(db::Alias(), "KUNDEN");
  db::DbGoto(Value(2));
  EXPECT_EQ(rt::CallRoutine("Satzdelete"), Value(0));
  EXPECT_TRUE(db::Deleted());
  EXPECT_EQ(rt::CallRoutine("Satzrecall"), Value(0));
  EXPECT_FALSE(db::Deleted());
  EXPECT_EQ(rt::CallRoutine("Satzentsperren"), Value(true));
  EXPECT_EQ(rt::CallRoutine("REC_LOCK", {Value(5)}), Value(true));
  EXPECT_EQ(rt::CallRoutine("Satzsperren"), Value(0));
  EXPECT_EQ(rt::CallRoutine("ADD_REC", {Value(5)}), Value(true));
  EXPECT_EQ(rt::CallRoutine("Satzappend"), Value(0));
  EXPECT_EQ(db::LastRec(), 5);
  // The first binding of F5 answers an empty value, and the second answers the code block the
  // first one bound.
  EXPECT_EQ(rt::CallRoutine("__SETFUNCTION", {Value(5), Value("x")}), Value());
  EXPECT_TRUE(rt::CallRoutine("__setfunction", {Value(5), Value("y")}).isBlock());
  // Unbinds F5 through its key code -4, so the binding does not reach later tests.
  rt::ui::SetKey(-4, rt::CodeBlock());
  EXPECT_TRUE(Pauses().empty());
}

// Each case passes a value of the wrong type or leaves out a needed argument. Every one must raise
// the runtime error "data type error".
TEST_P(ByNameTest, ArgumentsOfTheWrongKindAreRuntimeErrors) {
  const struct {
    const char* routine;
    rt::Args args;
  } cases[] = {
      {"Net_use", {Value("C:\\daten\\kunden"), Value(), Value(5)}},
      {"Net_use", {Value("C:\\daten\\kunden"), Value(false)}},
      {"DBaufmachen", {Value("C:\\daten\\kunden"), Value(1), Value("S")}},
      {"DBaufmachen", {Value("C:\\daten\\kunden")}},
      {"REC_LOCK", {}},
      {"ADD_REC", {Value("5")}},
      {"Sage", {Value(1), Value(2)}},
      {"__SETFUNCTION", {Value("F5"), Value("x")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    try {
      rt::CallRoutine(c.routine, c.args);
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.description(), "data type error");
    }
  }
  // None of the failed DBaufmachen calls may leave a table open.
  EXPECT_FALSE(db::Used());
}

INSTANTIATE_TEST_SUITE_P(Stores, ByNameTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::tables
