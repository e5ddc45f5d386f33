// Locking, appending, deleting and recalling the current record while another
// process uses the table.
#include "tables/record_routines.h"

#include <gtest/gtest.h>

#include <map>

#include "runtime/runtime_error.h"
#include "tests/tables/table_layer_test_support.h"

namespace kalvento::tables {
namespace {

using rt::Value;
using testing::OtherUser;
using testing::TableLayerTest;
namespace db = rt::db;

class RecordTest : public testing::BothStoresLayerTest {
 protected:
  // The last argument opens kunden shared, so locks held by another process conflict with this
  // area's locks.
  void OpenShared() { db::DbUseArea(Value(), Value(), Value(kunden()), Value(), Value(true)); }

  // The deleted mark of record `n` as a second work area reads it from disk.
  bool DeletedOnDisk(int n) {
    return InSecondArea([n] {
      db::DbGoto(Value(n));
      return db::Deleted();
    });
  }

  void ExpectTheLockedQuestion(const rt::ui::BoxRequest& q) {
    ExpectQuestion(q, "Weitermachen?", "Datensatz ist schon gesperrt");
  }
};

TEST_P(RecordTest, SatzsperrenOnAFreeRecordReturnsAtOnce) {
  OpenShared();
  db::DbGoto(Value(2));
  // A free record is locked at the first attempt, with no pause and no question.
  EXPECT_EQ(Satzsperren(), 0);
  EXPECT_TRUE(db::DbLocked(Value(2)));
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(questions.empty());
}

TEST_P(RecordTest, SatzsperrenAsksWhileAnotherUserHoldsTheRecord) {
  OtherUser other(kunden(), OtherUser::Hold::kRecord, 2);
  ASSERT_TRUE(other.holding());
  OpenShared();
  db::DbGoto(Value(2));
  // Releasing before answering Yes means the second round finds record 2 free.
  answer = [&](const rt::ui::BoxRequest&) {
    other.release();
    return rt::ui::kAnswerYes;
  };
  EXPECT_EQ(Satzsperren(), 0);
  EXPECT_TRUE(db::DbLocked(Value(2)));
  EXPECT_EQ(db::RecNo(), 2);
  // A round of eleven attempts with ten half-second pauses, then the question;
  // the second round locks at its first attempt.
  EXPECT_EQ(Pauses(), std::vector<long>(10, 500));
  ASSERT_EQ(questions.size(), 1u);
  ExpectTheLockedQuestion(questions[0]);
}

TEST_P(RecordTest, SatzsperrenAtEndOfFileIsARuntimeErrorAtOnce) {
  OpenShared();
  db::DbGoBottom();
  db::DbSkip();
  ASSERT_TRUE(db::Eof());
  // Satzsperren must throw rt::RuntimeError with this description; a return or any other exception
  // fails the test.
  try {
    Satzsperren();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.description(), "Satzsperre am Dateiende");
  } catch (...) {
    ADD_FAILURE() << "not the runtime error";
  }
  // The end of file is detected before any attempt, so no pause is taken, no question is asked and
  // no lock is left.
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(questions.empty());
  EXPECT_FALSE(db::DbLocked());
}

TEST_P(RecordTest, REC_LOCKAtEndOfFileIsFalseAtOnceForEveryWait) {
  OpenShared();
  db::DbGoBottom();
  db::DbSkip();
  ASSERT_TRUE(db::Eof());
  // The waits cover a positive wait, the unbounded wait 0 and a negative wait.
  for (double wait : {5.0, 0.0, -1.0}) {
    SCOPED_TRACE("wait " + std::to_string(wait));
    EXPECT_FALSE(REC_LOCK(wait));
  }
  // A wait of 0 would otherwise try for ever: no attempt is worth a pause.
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(questions.empty());
  EXPECT_FALSE(db::DbLocked());
  EXPECT_TRUE(db::Eof());
}

TEST_P(RecordTest, SatzappendAsksWhileAnotherUserHoldsTheFile) {
  // The whole file is locked elsewhere, so the append cannot take its lock until the other user
  // lets go.
  OtherUser other(kunden(), OtherUser::Hold::kFile);
  ASSERT_TRUE(other.holding());
  OpenShared();
  answer = [&](const rt::ui::BoxRequest&) {
    other.release();
    return rt::ui::kAnswerYes;
  };
  EXPECT_EQ(Satzappend(), 0);
  // The fixture made three records, so the append becomes record 4 and stays locked.
  EXPECT_EQ(db::RecNo(), 4);
  EXPECT_EQ(db::LastRec(), 4);
  EXPECT_TRUE(db::DbLocked(Value(4)));
  EXPECT_EQ(Pauses(), std::vector<long>(10, 500));
  ASSERT_EQ(questions.size(), 1u);
  ExpectTheLockedQuestion(questions[0]);
}

TEST_P(RecordTest, SatzappendFromSeveralProcessesAtOnceLosesAndDoublesNothing) {
  // Three children each append 40 records, giving 120 new records after the three originals, 123
  // in all.
  constexpr int kProcesses = 3;
  constexpr int kEach = 40;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(testing::RunChild([&] {
      // Each child uses a real clock, so its pauses pass real time while a sibling holds the lock.
      rt::RealClock real;
      rt::ScopedClock realTime(real);
      OpenShared();
      for (int i = 0; i < kEach; ++i) {
        Satzappend();
        // Each name, for example P2-39, occurs once only, so a lost or doubled append shows in the
        // counts below.
        db::FieldPut(1, Value("P" + std::to_string(p) + "-" + std::to_string(i)));
        Satzentsperren();
      }
      db::DbCloseAll();
      // A child that had to ask the question exits with 1 and fails the wait check.
      return questions.empty() ? 0 : 1;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(testing::WaitChild(child), 0);

  OpenShared();
  EXPECT_EQ(db::LastRec(), 3 + kProcesses * kEach);
  std::map<std::string, int> seen;
  // Only records 4 to 123, the appended ones, are read.
  for (int n = 4; n <= 3 + kProcesses * kEach; ++n) {
    db::DbGoto(Value(n));
    ++seen[db::FieldGet(1).text()];
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kEach));
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

TEST_P(RecordTest, SatzdeleteDeletesAlthoughTheLockFails) {
  // Record 2 is locked by the other user, yet Satzdelete marks it on disk without locking it,
  // pausing or asking.
  OtherUser other(kunden(), OtherUser::Hold::kRecord, 2);
  ASSERT_TRUE(other.holding());
  OpenShared();
  db::DbGoto(Value(2));
  EXPECT_EQ(Satzdelete(), 0);
  EXPECT_TRUE(db::Deleted());
  EXPECT_FALSE(db::DbLocked(Value(2)));
  EXPECT_TRUE(DeletedOnDisk(2));
  // Recall works on the same unlocked record and leaves the record pointer at 2.
  EXPECT_EQ(Satzrecall(), 0);
  EXPECT_FALSE(db::Deleted());
  EXPECT_FALSE(DeletedOnDisk(2));
  EXPECT_EQ(db::RecNo(), 2);
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(questions.empty());
}

TEST_P(RecordTest, SatzdeleteAddsALockThatStaysAndSatzrecallUndoesTheMark) {
  OpenShared();
  // Record 3 is locked first to show that Satzdelete adds a lock on record 1 and keeps the
  // existing one.
  ASSERT_TRUE(db::DbRLock(Value(3)));
  db::DbGoto(Value(1));
  EXPECT_EQ(Satzdelete(), 0);
  EXPECT_TRUE(db::Deleted());
  EXPECT_TRUE(DeletedOnDisk(1));
  EXPECT_TRUE(db::DbLocked(Value(1)));
  EXPECT_TRUE(db::DbLocked(Value(3)));
  // Away and back, as a uniqueness check does, then undo.
  db::DbGoto(Value(2));
  db::DbGoto(Value(1));
  EXPECT_EQ(Satzrecall(), 0);
  EXPECT_FALSE(db::Deleted());
  EXPECT_FALSE(DeletedOnDisk(1));
  EXPECT_TRUE(db::DbLocked(Value(1)));
  EXPECT_EQ(db::RecNo(), 1);

  // One call releases every lock the area holds, those on records 1 and 3.
  EXPECT_TRUE(Satzentsperren());
  EXPECT_FALSE(db::DbLocked());
}

INSTANTIATE_TEST_SUITE_P(Stores, RecordTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::tables
