/*
 * Checks how a table area notifies registered client objects of moves, deletes and recalls, on
 * both stores. SetUp leaves a three-record table open on record 1 and registers a Recorder only
 * after the appends, so those appends are not logged. The Recorder logs each kind with the record
 * the area stands on when told. Its optional hook lets a test act inside a notification.
 */
#include "runtime/db/notifications.h"

#include <gtest/gtest.h>

#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::Structure;
using testing::StoreDir;

// Records every notification with the record number it saw.
class Recorder : public Object, public NotificationClient {
 public:
  std::string className() const override { return "Recorder"; }
  void notify(int event, int kind, const Value& mp2) override {
    EXPECT_EQ(event, kDbNotifyEvent);
    EXPECT_TRUE(mp2.isNil());
    log.push_back({kind, RecNo()});
    if (onNotify) onNotify(kind);
  }
  std::vector<std::pair<int, double>> log;
  std::function<void(int)> onNotify;
};

class NotificationsTest : public testing::BothStoresTest {
 protected:
  void SetUp() override {
    DbCreate(dir_.file("n"), Structure({Row("A", "C", 5)}), Value(), Value(true));
    for (int i = 0; i < 3; ++i) DbAppend();
    DbGoTop();
    DbRegisterClient(Value(client_));
  }
  StoreDir dir_{GetParam()};
  std::shared_ptr<Recorder> client_ = std::make_shared<Recorder>();
};

TEST_P(NotificationsTest, KindsBeforeAndAfterEachMovement) {
  DbSkip();
  DbGoto(Value(3));
  DbGoTop();
  DbGoBottom();
  DbAppend();
  using P = std::pair<int, double>;
  // Each movement yields a pair: the first kind is logged on the record being left, the second on
  // the record reached. For example, DbSkip from record 1 gives {8, 1} then {9, 2}, and DbAppend
  // from record 3 ends on the new record 4.
  EXPECT_EQ(
      client_->log,
      (std::vector<P>{
          {8, 1}, {9, 2}, {8, 2}, {10, 3}, {8, 3}, {10, 1}, {8, 1}, {10, 3}, {8, 3}, {11, 4}}));
  client_->log.clear();
  DbDelete();
  DbRecall();
  EXPECT_EQ(client_->log, (std::vector<std::pair<int, double>>{{2, 4}, {2, 4}}));
}

TEST_P(NotificationsTest, SuspendNestsResumeUnwindsResetClears) {
  DbSuspendNotifications();
  DbSuspendNotifications();
  DbSkip();
  // Two suspends need two resumes: after this first resume one suspension is still in force, so
  // the next DbSkip is not logged either.
  DbResumeNotifications();
  DbSkip();
  EXPECT_TRUE(client_->log.empty());
  DbResumeNotifications();
  DbSkip();
  EXPECT_EQ(client_->log.size(), 2u);
  DbSuspendNotifications();
  DbSuspendNotifications();
  // A single reset undoes both suspensions at once, so the DbGoTop after it adds its pair and the
  // log grows from 2 to 4.
  DbResetNotifications();
  DbGoTop();
  EXPECT_EQ(client_->log.size(), 4u);
  DbResumeNotifications();  // nothing to resume: stays on
  DbGoTop();
  EXPECT_EQ(client_->log.size(), 6u);
}

TEST_P(NotificationsTest, AClientMayWriteTheRecordBeforeItIsLeft) {
  // As a data dialog does: save on 8, reload after the move, notifications
  // suspended meanwhile so its own work does not call it again.
  std::vector<std::string> loaded;
  // The handler's own lock, write and commit run while notifications are suspended, and the reset
  // turns them back on whatever the nesting depth.
  client_->onNotify = [&](int kind) {
    DbSuspendNotifications();
    if (kind == kNotifyBeforeMove && DbRLock()) {
      FieldPut(1, Value("saved"));
      DbCommit();
      DbRUnlock(Value(RecNo()));
    }
    if (kind == kNotifySkipped) loaded.push_back(FieldGet(1).text());
    DbResetNotifications();
  };
  DbSkip();
  DbSkip(Value(-1));
  // The first DbSkip saves record 1 and loads record 2, still five blanks. The skip back saves
  // record 2 and loads record 1, which now holds the saved text.
  EXPECT_EQ(loaded, (std::vector<std::string>{"     ", "saved"}));
  DbDeRegisterClient(Value(client_));
  client_->log.clear();
  DbSkip();
  EXPECT_TRUE(client_->log.empty());
}

TEST_P(NotificationsTest, OnlyObjectsWithNotifyCanRegister) {
  struct Plain : Object {
    std::string className() const override { return "Plain"; }
  };
  EXPECT_THROW(DbRegisterClient(Value(std::make_shared<Plain>())), RuntimeError);
  EXPECT_THROW(DbRegisterClient(Value("text")), RuntimeError);
  // client_ was already registered in SetUp, so one DbSkip still logs only its two entries.
  DbRegisterClient(Value(client_));  // twice: told once
  DbSkip();
  EXPECT_EQ(client_->log.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, NotificationsTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::rt::db
