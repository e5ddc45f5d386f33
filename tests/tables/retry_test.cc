// The two bounded retry schemes: attempt counts and pauses, against a second
// process that holds the table or the record.
#include "tables/retry.h"

#include <gtest/gtest.h>

#include "tables/record_routines.h"
#include "tables/table_open.h"
#include "tests/tables/table_layer_test_support.h"

namespace kalvento::tables {
namespace {

using rt::Value;
using testing::OtherUser;
using testing::TableLayerTest;

// One wait, and the number of attempts each scheme makes when every attempt fails.
struct SchemeCase {
  double wait;
  int attemptsEachSecond;
  int attemptsEachHalfSecond;
};

TEST(RetrySchemes, AttemptsAndPausesWhenEveryAttemptFails) {
  // Worked: for wait 5 the half-second scheme makes 11 attempts with 10 pauses of 500 ms, and the
  // second scheme makes 5. Wait 2.5 rounds up to 3 one-second attempts. A negative wait gives no
  // attempt of that scheme and a single half-second attempt.
  const SchemeCase cases[] = {
      {5, 5, 11}, {1, 1, 3}, {2.5, 3, 6}, {0.5, 1, 2}, {0.3, 1, 2}, {-1, 0, 1},
  };
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE("wait " + std::to_string(c.wait));
    // A fresh virtual clock per case means sleeps() holds only this case's pauses.
    rt::VirtualClock clock;
    rt::ScopedClock scope(clock);
    int attempts = 0;
    // The attempt only counts; ++attempts is always positive, so every attempt fails.
    EXPECT_FALSE(RetryEachSecond(c.wait, [&] { return ++attempts < 0; }));
    EXPECT_EQ(attempts, c.attemptsEachSecond);
    // Every attempt of this scheme is followed by a pause of a second.
    EXPECT_EQ(clock.sleeps(),
              std::vector<rt::Clock::Duration>(static_cast<size_t>(c.attemptsEachSecond),
                                               rt::Clock::Duration(1000)));

    rt::VirtualClock halfClock;
    rt::ScopedClock halfScope(halfClock);
    attempts = 0;
    EXPECT_FALSE(RetryEachHalfSecond(c.wait, [&] { return ++attempts < 0; }));
    EXPECT_EQ(attempts, c.attemptsEachHalfSecond);
    // The first two attempts follow each other without a pause.
    EXPECT_EQ(halfClock.sleeps(),
              std::vector<rt::Clock::Duration>(static_cast<size_t>(c.attemptsEachHalfSecond - 1),
                                               rt::Clock::Duration(500)));
  }
}

TEST(RetrySchemes, AWaitOfZeroKeepsTryingUntilTheAttemptSucceeds) {
  rt::VirtualClock clock;
  rt::ScopedClock scope(clock);
  int attempts = 0;
  // Success on the 40th attempt: the 39 failures before it each take a one-second pause, 39000 ms,
  // and none follows the success.
  EXPECT_TRUE(RetryEachSecond(0, [&] { return ++attempts == 40; }));
  EXPECT_EQ(attempts, 40);
  EXPECT_EQ(clock.elapsed(), rt::Clock::Duration(39000));
  attempts = 0;
  EXPECT_TRUE(RetryEachHalfSecond(0, [&] { return ++attempts == 40; }));
  EXPECT_EQ(attempts, 40);
  // The clock keeps its 39000 ms. Forty half-second attempts add 38 pauses, not 39, because the
  // first two attempts come back to back.
  EXPECT_EQ(clock.elapsed(), rt::Clock::Duration(39000 + 38 * 500));
}

class RetryAgainstOtherUser : public testing::BothStoresLayerTest {};

TEST_P(RetryAgainstOtherUser, Net_useGivesUpAfterOnePausePerSecondOfWait) {
  const struct {
    double wait;
    size_t pauses;
  } cases[] = {{5, 5}, {1, 1}, {2.5, 3}, {-1, 0}};
  OtherUser other(kunden(), OtherUser::Hold::kExclusive);
  ASSERT_TRUE(other.holding());
  for (const auto& c : cases) {
    SCOPED_TRACE("wait " + std::to_string(c.wait));
    // Pauses build up on the fixture clock across cases, so only those after `before` belong to
    // this case.
    size_t before = Pauses().size();
    EXPECT_FALSE(Net_use("C:\\daten\\kunden", false, c.wait));
    // A failed open leaves no table in use in the area.
    EXPECT_FALSE(rt::db::Used());
    std::vector<long> all = Pauses();
    std::vector<long> pauses(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(pauses, std::vector<long>(c.pauses, 1000));
  }
}

TEST_P(RetryAgainstOtherUser, Net_useOpensAtTheFirstAttemptWithoutAPause) {
  for (bool exclusive : {false, true}) {
    // No one else holds kunden, so both shared and exclusive use open at once; the alias comes
    // from the file name.
    EXPECT_TRUE(Net_use("C:\\daten\\kunden", exclusive, 5));
    EXPECT_EQ(rt::db::Alias(), "KUNDEN");
    rt::db::DbCloseArea();
  }
  EXPECT_TRUE(Pauses().empty());
}

TEST_P(RetryAgainstOtherUser, ExclusiveUseWaitsForASharedUserToLeave) {
  // The other user has kunden open shared with a record locked. This blocks exclusive use only.
  OtherUser other(kunden(), OtherUser::Hold::kRecord);
  ASSERT_TRUE(other.holding());
  // Wait 0: keep trying until the other user has gone, after the third pause.
  clock_.setOnSleep([&](rt::Clock::Duration) {
    if (Pauses().size() == 3) other.release();
  });
  EXPECT_TRUE(Net_use("C:\\daten\\kunden", true, 0));
  EXPECT_EQ(Pauses(), (std::vector<long>{1000, 1000, 1000}));
}

TEST_P(RetryAgainstOtherUser, AKeyPressEndsAPauseEarlyAndIsTaken) {
  OtherUser other(kunden(), OtherUser::Hold::kExclusive);
  ASSERT_TRUE(other.holding());
  // Puts "x" into the typeahead for the first pause to find.
  rt::ui::Keyboard("x");
  EXPECT_FALSE(Net_use("C:\\daten\\kunden", false, 2));
  // The first pause ended at once on the key; the second ran its second.
  EXPECT_EQ(Pauses(), (std::vector<long>{1000}));
  // Inkey returns 0 because the pause consumed the key.
  EXPECT_EQ(rt::ui::Inkey(), 0);
}

TEST_P(RetryAgainstOtherUser, REC_LOCKGivesUpAfterHalfSecondPauses) {
  const struct {
    double wait;
    size_t pauses;
  } cases[] = {{5, 10}, {0.5, 1}, {-1, 0}};
  OtherUser other(kunden(), OtherUser::Hold::kRecord, 2);
  ASSERT_TRUE(other.holding());
  rt::db::DbUseArea(Value(), Value(), Value(kunden()), Value(), Value(true));
  rt::db::DbGoto(Value(2));
  for (const auto& c : cases) {
    SCOPED_TRACE("wait " + std::to_string(c.wait));
    size_t before = Pauses().size();
    EXPECT_FALSE(REC_LOCK(c.wait));
    std::vector<long> all = Pauses();
    std::vector<long> pauses(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(pauses, std::vector<long>(c.pauses, 500));
  }
  // A failed lock leaves no lock and keeps the record pointer on record 2.
  EXPECT_FALSE(rt::db::DbLocked(Value(2)));
  EXPECT_EQ(rt::db::RecNo(), 2);
  // Another record is free: locked at the first attempt.
  rt::db::DbGoto(Value(3));
  size_t before = Pauses().size();
  EXPECT_TRUE(REC_LOCK(5));
  EXPECT_EQ(Pauses().size(), before);
  EXPECT_TRUE(rt::db::DbLocked(Value(3)));
}

TEST_P(RetryAgainstOtherUser, ADD_RECGivesUpWhileTheOtherUserHoldsTheFile) {
  OtherUser other(kunden(), OtherUser::Hold::kFile);
  ASSERT_TRUE(other.holding());
  rt::db::DbUseArea(Value(), Value(), Value(kunden()), Value(), Value(true));
  // Wait 2 gives 4 half-second pauses, 2000 ms; a negative wait adds no pause at all.
  EXPECT_FALSE(ADD_REC(2));
  EXPECT_EQ(Pauses(), std::vector<long>(4, 500));
  EXPECT_FALSE(ADD_REC(-1));
  EXPECT_EQ(Pauses().size(), 4u);
  // Neither failed call appended anything; the fixture's three records remain.
  EXPECT_EQ(rt::db::LastRec(), 3);

  other.release();
  // Once the file is free, the first attempt appends record 4 and locks it, with no further pause.
  EXPECT_TRUE(ADD_REC(2));
  EXPECT_EQ(rt::db::RecNo(), 4);
  EXPECT_EQ(rt::db::LastRec(), 4);
  EXPECT_TRUE(rt::db::DbLocked(Value(4)));
  EXPECT_EQ(Pauses().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Stores, RetryAgainstOtherUser, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::tables
