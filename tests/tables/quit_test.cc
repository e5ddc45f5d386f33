// "No" to the retry question ends the program at once and in order; seen from
// outside, in a child process that runs the start sequence.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/db/engine_setup.h"
#include "runtime/routines.h"
#include "runtime/start_sequence.h"
#include "runtime/ui/xbp_dialog.h"
#include "tables/table_open.h"
#include "tests/tables/table_layer_test_support.h"

namespace kalvento::tables {
namespace {

using rt::Value;
using testing::OtherUser;
namespace db = rt::db;

// Copies the whole file into a string; a file that is missing or cannot be opened yields an empty
// string, which makes the equality checks below fail rather than throw.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class QuitTest : public testing::BothStoresLayerTest {};

TEST_P(QuitTest, NoToTheQuestionEndsTheProgramInOrder) {
  const std::string log = "C:\\daten\\protokoll.dbf";
  MakeTable(log, {});
  // A second process holds kunden exclusively, so the open of kunden in the child cannot succeed
  // and the retry question is asked.
  OtherUser other(kunden(), OtherUser::Hold::kExclusive);
  ASSERT_TRUE(other.holding());
  // Every question is answered No, and each title is appended to gefragt.txt so the parent can see
  // how often, and with what title, the child asked.
  answer = [&](const rt::ui::BoxRequest& q) {
    std::ofstream(dir_.file("gefragt.txt"), std::ios::app) << q.title << '\n';
    return rt::ui::kAnswerNo;
  };

  // The start sequence runs in a child process, so the program that the No answer ends is the
  // child's. The parent sees only its exit status and the files it left in the test folder.
  pid_t child = testing::RunChild([&] {
    // A failed chdir returns 1, which fails the exit-status check against 3.
    if (::chdir(dir_.path().c_str()) != 0) return 1;
    db::InstallTableEngine();
    // If ending on No went through the error presenter, meldung.txt would exist, and the test
    // expects it not to.
    rt::SetErrorPresenter(
        [&](const rt::RuntimeError& e) { std::ofstream(dir_.file("meldung.txt")) << e.what(); });
    std::weak_ptr<rt::ui::XbpDialog> window;
    // The handler holds only a weak pointer, so it does not keep the dialog alive. It writes "weg"
    // unless the dialog and its widget still exist when exit handlers run.
    rt::AddExitHandler([&] {
      auto w = window.lock();
      std::ofstream(dir_.file("fenster.txt")) << (w && w->widget() ? "offen" : "weg");
    });
    rt::RegisterRoutine("QuitStart", [&](const rt::Args&) {
      // This level becomes the child's exit status, checked as 3 once the child has ended.
      rt::SetErrorLevel(3);
      auto dialog = std::make_shared<rt::ui::XbpDialog>(nullptr, nullptr, rt::ui::Point{10, 10},
                                                        rt::ui::Size{200, 100});
      dialog->create();
      window = dialog;
      // A record still in the work area's buffer: only the exit routine writes it.
      db::DbUseArea(Value(), Value(), Value(log), Value(), Value(true));
      db::DbAppend();
      db::FieldPut(1, Value("vor Ende"));
      // Kunden goes into work area 2, so the log in area 1 keeps its unwritten record during the
      // open.
      db::DbSelectArea(Value(2));
      DBaufmachen("C:\\daten\\kunden", std::nullopt, "S");
      // This line is reached only if DBaufmachen returns, so the missing file shows the program
      // ended inside that call.
      std::ofstream(dir_.file("danach.txt")) << "weiter";
      return Value();
    });
    return rt::RunStartSequence("QuitStart");
  });

  EXPECT_EQ(testing::WaitChild(child), 3);
  EXPECT_EQ(FileText(dir_.file("gefragt.txt")),
            "Datei C:\\daten\\kunden kann nicht geöffnet werden!\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("danach.txt")));
  EXPECT_EQ(FileText(dir_.file("fenster.txt")), "weg");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("meldung.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file(rt::kErrorLogName)));
  // Reopened exclusively in the parent. One record on disk shows that the record still in the
  // buffer was written on the way out.
  db::DbUseArea(Value(), Value(), Value(log), Value(), Value(false));
  ASSERT_FALSE(db::NetErr());
  ASSERT_EQ(db::LastRec(), 1);
  db::DbGoto(Value(1));
  // NAME is 10 characters wide, as MakeTable creates it, so the 8-character "vor Ende" comes back
  // with two trailing blanks.
  EXPECT_EQ(db::FieldGet(1), Value("vor Ende  "));
}

// Each test runs once for every store from BothStores and is named by StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, QuitTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::tables
