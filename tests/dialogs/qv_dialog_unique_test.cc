// isIndexUnique: the search with the current record hidden, and the order,
// record, deleted mark and lock it leaves behind.
#include "runtime/db/work_areas.h"
#include "runtime/runtime_error.h"
#include "tests/dialogs/dialog_test_support.h"

namespace kalvento::dialogs::testing {
namespace {

// Each test on either store; the order by NAME lies beside the table.
class UniqueTest : public BothStoresDialogTest {
 protected:
  void SetUp() override {
    BothStoresDialogTest::SetUp();
    db::OrdCreate(Value(drive_->path("KUNAME")), {}, Value("NAME"));
    db::OrdSetFocus(Value(0));
    previousHidden_ = db::SetDeleted(Value(true));
    db::DbGoto(Value(2));  // Brandt
  }
  void TearDown() override {
    db::SetDeleted(Value(previousHidden_));
    BothStoresDialogTest::TearDown();
  }
  static Value Key(const char* name) { return Value(std::string(name)); }
  bool previousHidden_ = false;
};

TEST_P(UniqueTest, AKeyOnlyTheCurrentRecordHasIsUniqueAndAnotherRecordsKeyIsNot) {
  auto dlg = MakeDialog();
  auto name = MakeEdit(*dlg, 1);
  dlg->addEditControl(name);
  Type(*name, "ungespeichert");
  struct Case {
    std::optional<int> order;
    const char* key;
    bool unique;
  };
  const Case cases[] = {
      {1, "Brandt", true},    // the current record itself
      {1, "Claasen", false},  // another record
      {1, "Dierks", true},    // nobody
      {1, "Cl", false},       // a shorter key finds a record starting so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(dlg->isIndexUnique(c.order, Key(c.key)), c.unique);
    EXPECT_EQ(db::OrdNumber(), 0);  // order and record as before
    EXPECT_EQ(db::RecNo(), 2);
    EXPECT_FALSE(db::Deleted());
    EXPECT_FALSE(db::DbLocked());
  }
  EXPECT_TRUE(name->changed());  // the dialog was told nothing meanwhile
  EXPECT_EQ(Shown(*name), Value("ungespeichert"));

  // Without an order the current one is searched.
  db::OrdSetFocus(Value(1));
  EXPECT_FALSE(dlg->isIndexUnique(std::nullopt, Key("Albers")));
  EXPECT_TRUE(dlg->isIndexUnique(std::nullopt, Key("Brandt")));
  EXPECT_EQ(db::OrdNumber(), 1);
  EXPECT_EQ(db::RecNo(), 2);
}

TEST_P(UniqueTest, WithDeletedRecordsShownTheCurrentRecordFindsItself) {
  auto dlg = MakeDialog();
  db::SetDeleted(Value(false));
  EXPECT_FALSE(dlg->isIndexUnique(1, Key("Brandt")));
  EXPECT_FALSE(db::Deleted());
}

TEST_P(UniqueTest, ASearchThatCannotRunLeavesRecordLockOrderAndNotificationsAsTheyWere) {
  auto dlg = MakeDialog();
  struct Case {
    std::optional<int> order;
    Value key;
    const char* error;
  } cases[] = {
      {std::nullopt, Key("Brandt"), "DbSeek ohne Indexreihenfolge"},  // natural order current
      {1, Value(42), "Indexschlüssel ungültig"},                      // a number for NAME
      {2, Key("Brandt"), "Indexreihenfolge existiert nicht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      dlg->isIndexUnique(c.order, c.key);
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(e.description(), c.error);
    }
    EXPECT_EQ(db::OrdNumber(), 0);
    EXPECT_EQ(db::RecNo(), 2);
    EXPECT_FALSE(db::Deleted());
    EXPECT_FALSE(db::DbLocked());
    EXPECT_EQ(db::WorkAreas::ForThread().area(1)->notifications().depth(), 0);
    // Another user sees the record as it was.
    db::DbSelectArea(Value(9));
    db::DbUseArea(Value(false), {}, Value(table), Value("ANDERER"), Value(true));
    db::DbGoto(Value(2));
    EXPECT_FALSE(db::Deleted());
    EXPECT_TRUE(db::RLock());
    db::DbCloseArea();
    db::DbSelectArea(Value(1));
  }
}

TEST_P(UniqueTest, AnEmptyKeyIsUniqueWithoutMarkingOrLocking) {
  auto dlg = MakeDialog();
  for (const Value& key : {Value("    "), Value(""), Value()}) {
    EXPECT_TRUE(dlg->isIndexUnique(1, key));
    EXPECT_FALSE(db::DbLocked());
    EXPECT_EQ(db::OrdNumber(), 0);
  }
}

TEST_P(UniqueTest, ARecordDeletedBeforeStaysDeletedAndAHeldLockStaysHeld) {
  auto dlg = MakeDialog();
  db::RLock();
  db::DbDelete();
  EXPECT_TRUE(dlg->isIndexUnique(1, Key("Brandt")));
  EXPECT_TRUE(db::Deleted());
  EXPECT_TRUE(db::DbLocked(Value(2)));  // the caller's own lock is kept
  db::DbRecall();
  db::DbUnlock();
}

INSTANTIATE_TEST_SUITE_P(Stores, UniqueTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::dialogs::testing
