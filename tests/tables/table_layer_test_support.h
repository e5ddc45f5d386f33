#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/db/table_functions.h"
#include "runtime/ui/boxes.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/keyboard.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::tables::testing {

using ::kalvento::testing::Store;
using rt::Value;
using rt::db::testing::RunChild;
using rt::db::testing::Signal;
using rt::db::testing::WaitChild;

// Another user of a table: a child process that opens it and holds it
// (exclusively, one record locked, or the whole file locked) until released.
class OtherUser {
 public:
  enum class Hold { kExclusive, kRecord, kFile };

  OtherUser(const std::string& table, Hold hold, int record = 1) {
    pid_ = RunChild([&] {
      char held = 'e';
      try {
        rt::db::DbUseArea(Value(), Value(), Value(table), Value(),
                          Value(hold != Hold::kExclusive));
        if (!rt::db::NetErr()) {
          if (hold == Hold::kRecord) rt::db::DbGoto(Value(record));
          bool ok = hold == Hold::kRecord ? rt::db::RLock()
                    : hold == Hold::kFile ? rt::db::FLock()
                                          : true;
          if (ok) held = 'x';
        }
      } catch (...) {
      }
      ready_.send(held);
      if (held != 'x') return 1;
      release_.receive();
      rt::db::DbCloseAll();
      released_.send();
      return 0;
    });
    holding_ = ready_.receive() == 'x';
  }
  ~OtherUser() {
    release();
    WaitChild(pid_);
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  bool holding() const { return holding_; }
  // Returns once the other user has let go.
  void release() {
    if (!holding_) return;
    release_.send();
    released_.receive();
    holding_ = false;
  }

 private:
  Signal ready_, release_, released_;
  pid_t pid_ = -1;
  bool holding_ = false;
};

// A data folder as drive C: (C:\daten\kunden.dbf with three records NAME
// "Anna", "Bert", "Carl"), its tables in `store` (files by default), a
// virtual clock, and question boxes answered by `answer` (No unless a test
// says otherwise) and recorded in `questions`.
class TableLayerTest : public ::testing::Test {
 protected:
  explicit TableLayerTest(Store store = Store::kFiles)
      : drive_(store, 'C', dir_.path()), clockScope_(clock_) {
    std::filesystem::create_directories(dir_.file("daten"));
    MakeTable(kunden(), {"Anna", "Bert", "Carl"});
    rt::ui::SetBoxAnswerer([this](const rt::ui::BoxRequest& request) {
      questions.push_back(request);
      return answer ? answer(request) : rt::ui::kAnswerNo;
    });
    rt::ui::ClearTypeahead();
  }
  ~TableLayerTest() override {
    rt::ui::SetBoxAnswerer(nullptr);
    rt::ui::ClearTypeahead();
  }

  std::string kunden() const { return "C:\\daten\\kunden.dbf"; }

  static void MakeTable(const std::string& name, const std::vector<std::string>& names) {
    using rt::db::testing::Row;
    using rt::db::testing::Structure;
    rt::db::DbCreate(Value(name), Structure({Row("NAME", "C", 10)}), Value(), Value(false));
    for (const std::string& name : names) {
      rt::db::DbAppend();
      rt::db::FieldPut(1, Value(name));
    }
    rt::db::DbCloseArea();
  }

  // Opens kunden once more, without exclusive use, in the next work area, runs
  // `look` there (NetErr tells whether the open worked) and comes back.
  template <class F>
  auto InSecondArea(F look) {
    int area = rt::db::Select();
    rt::db::DbSelectArea(Value(area + 1));
    rt::db::DbUseArea(Value(), Value(), Value(kunden()), Value("ZWEITER"), Value(true));
    auto result = look();
    rt::db::DbCloseArea();
    rt::db::DbSelectArea(Value(area));
    return result;
  }

  // A Yes/No question with the question icon, owned by the application window.
  static void ExpectQuestion(const rt::ui::BoxRequest& q, const std::string& message,
                             const std::string& title) {
    EXPECT_EQ(q.kind, rt::ui::BoxRequest::Kind::kConfirm);
    EXPECT_EQ(q.owner, rt::ui::SetAppWindow());
    EXPECT_EQ(q.message, message);
    EXPECT_EQ(q.title, title);
    EXPECT_EQ(q.buttons, 4);
    EXPECT_EQ(q.style, 32);
  }

  // The pauses taken through the clock, in milliseconds. The engine's own
  // 1 ms polls for a busy append lock are not pauses of the routines.
  std::vector<long> Pauses() const {
    std::vector<long> pauses;
    for (auto d : clock_.sleeps()) {
      if (d.count() > 1) pauses.push_back(static_cast<long>(d.count()));
    }
    return pauses;
  }

  rt::db::testing::TempDir dir_;
  ::kalvento::testing::StoreDrive drive_;
  rt::VirtualClock clock_;
  rt::ScopedClock clockScope_;
  std::function<int(const rt::ui::BoxRequest&)> answer;
  std::vector<rt::ui::BoxRequest> questions;
};

// A TableLayerTest run on both stores (TEST_P, instantiated with BothStores()).
class BothStoresLayerTest : public TableLayerTest, public ::testing::WithParamInterface<Store> {
 protected:
  BothStoresLayerTest() : TableLayerTest(GetParam()) {}
};

}  // namespace kalvento::tables::testing
