// Opening tables: name resolution, open modes, the retry question, the flags.
#include <gtest/gtest.h>

#include <fstream>

#include "runtime/runtime_error.h"
#include "tables/data_directory.h"
#include "tables/program_flags.h"
#include "tables/record_routines.h"
#include "tables/table_names.h"
#include "tables/table_open.h"
#include "tests/tables/table_layer_test_support.h"

namespace kalvento::tables {
namespace {

using rt::Value;
using testing::OtherUser;
using testing::TableLayerTest;
namespace db = rt::db;

// Runs `body` in a child process and expects its checks to pass there, so that
// the flags hpar declares for the whole process stay out of this one.
void InAChild(const std::function<void()>& body) {
  // The child's exit code is 1 when any of its checks failed, and the parent expects 0.
  pid_t child = testing::RunChild([&] {
    body();
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(testing::WaitChild(child), 0);
}

// mwstdat in any letter case opens from C:\LUMO in upper case, while its index name keeps the
// given case under the data directory. Other names, including ones with a trailing blank or an
// extension, get the data directory in front. Names with a drive stay as they are. The directory
// is joined without a separator, so C:\daten plus kunden gives C:\datenkunden.
TEST(TableNames, ResolvedAsTheOpenRoutineUsesThem) {
  const struct {
    const char* name;
    const char* datver;
    const char* table;
    const char* index;
  } cases[] = {
      {"MWSTDAT", "C:\\daten\\", "C:\\LUMO\\MWSTDAT", "C:\\daten\\MWSTDAT"},
      {"mwstdat", "C:\\daten\\", "C:\\LUMO\\MWSTDAT", "C:\\daten\\mwstdat"},
      {"MwStDaT", "C:\\daten\\", "C:\\LUMO\\MWSTDAT", "C:\\daten\\MwStDaT"},
      {"mwstdat ", "C:\\daten\\", "C:\\daten\\mwstdat ", "C:\\daten\\mwstdat "},
      {"mwstdat.dbf", "C:\\daten\\", "C:\\daten\\mwstdat.dbf", "C:\\daten\\mwstdat.dbf"},
      {"kunden", "C:\\daten\\", "C:\\daten\\kunden", "C:\\daten\\kunden"},
      {"kunden", "C:\\daten", "C:\\datenkunden", "C:\\datenkunden"},
      {"D:\\archiv\\kunden", "C:\\daten\\", "D:\\archiv\\kunden", "D:\\archiv\\kunden"},
      {"d:kunden", "C:\\daten\\", "d:kunden", "d:kunden"},
      {"daten\\kunden", "C:\\", "C:\\daten\\kunden", "C:\\daten\\kunden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataDirectory dir{c.datver};
    DataDirectoryScope visible(dir);
    EXPECT_EQ(ResolveTableName(c.name), c.table);
    EXPECT_EQ(ResolveIndexName(c.name), c.index);
  }
}

// Outside any DataDirectoryScope, only names that need no data directory resolve. Any other name
// raises the error of the undeclared cDatver, and even mwstdat's index name needs the directory.
TEST(TableNames, TheDataDirectoryIsReadOnlyForANameThatNeedsIt) {
  ASSERT_FALSE(DataDirectoryScope::Active());
  EXPECT_EQ(ResolveTableName("mwstdat"), "C:\\LUMO\\MWSTDAT");
  EXPECT_EQ(ResolveTableName("C:\\x"), "C:\\x");
  try {
    ResolveTableName("kunden");
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_STREQ(e.what(), "undeclared variable: cDatver");
  }
  EXPECT_THROW(ResolveIndexName("mwstdat"), rt::RuntimeError);
}

class OpenTest : public testing::BothStoresLayerTest {
 protected:
  // Does a second work area of this process get the table without exclusive use?
  bool SecondAreaGetsIt() {
    return InSecondArea([] { return !db::NetErr(); });
  }
};

// Only a switch starting with upper-case E opens the table exclusive. "e" and " E" open shared,
// like "S" and the empty switch.
TEST_P(OpenTest, TheSwitchChoosesTheOpenMode) {
  const struct {
    const char* schalt;
    bool exclusive;
  } cases[] = {{"E", true}, {"Exklusiv", true}, {"S", false},
               {"", false}, {"e", false},       {" E", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("schalt \"") + c.schalt + "\"");
    EXPECT_EQ(DBaufmachen("C:\\daten\\kunden", std::nullopt, c.schalt), 0);
    EXPECT_EQ(db::Alias(), "KUNDEN");
    EXPECT_EQ(SecondAreaGetsIt(), !c.exclusive);
    db::DbCloseArea();
  }
  // None of the opens waited or asked the user anything.
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(questions.empty());
}

TEST_P(OpenTest, TableAndIndexGetTheDataDirectoryInFront) {
  // Builds the index beforehand, so the index name "kname" that DBaufmachen resolves under the
  // data directory finds it. The seek shows the index is in use.
  db::DbUseArea(Value(), Value(), Value(kunden()));
  db::DbCreateIndex(Value("C:\\daten\\kname.ntx"), Value("NAME"));
  db::DbCloseArea();

  DataDirectory dir{"C:\\daten\\"};
  DataDirectoryScope visible(dir);
  EXPECT_EQ(DBaufmachen("KUNDEN", std::string("kname"), "S"), 0);
  EXPECT_EQ(db::Alias(), "KUNDEN");
  EXPECT_EQ(db::OrdCount(), 1);
  EXPECT_TRUE(db::DbSeek(Value("Bert")));
  EXPECT_EQ(db::RecNo(), 2);
}

// mwstdat resolves to C:\LUMO\MWSTDAT in any letter case, so both spellings open the same
// one-record table with no data directory active.
TEST_P(OpenTest, MwstdatNeedsNoDataDirectory) {
  std::filesystem::create_directories(dir_.file("LUMO"));
  MakeTable("C:\\LUMO\\MWSTDAT.DBF", {"datver"});
  ASSERT_FALSE(DataDirectoryScope::Active());
  for (const char* name : {"mwstdat", "MwStDat"}) {
    EXPECT_EQ(DBaufmachen(name, std::nullopt, "S"), 0);
    EXPECT_EQ(db::Alias(), "MWSTDAT");
    EXPECT_EQ(db::LastRec(), 1);
    db::DbCloseArea();
  }
}

TEST_P(OpenTest, WhileAnotherUserHoldsTheTableTheUserIsAskedAndYesTriesAgain) {
  OtherUser other(kunden(), OtherUser::Hold::kExclusive);
  ASSERT_TRUE(other.holding());
  int rounds = 0;
  // Every answer is yes. The second one releases the other user's hold, so the round after it
  // opens the table.
  answer = [&](const rt::ui::BoxRequest&) {
    if (++rounds == 2) other.release();
    return rt::ui::kAnswerYes;
  };
  EXPECT_EQ(DBaufmachen("C:\\daten\\kunden", std::nullopt, "S"), 0);
  EXPECT_EQ(db::Alias(), "KUNDEN");
  // Two rounds of five attempts a second apart, a question after each; the
  // third round opens at its first attempt.
  EXPECT_EQ(Pauses(), std::vector<long>(10, 1000));
  ASSERT_EQ(questions.size(), 2u);
  // Only the first question is checked: its buttons and its message, which names the table as it
  // was given.
  ExpectQuestion(questions[0], "Nochmal versuchen=JA - Programmabbruch=NEIN",
                 "Datei C:\\daten\\kunden kann nicht geöffnet werden!");
}

class OpenFileTest : public TableLayerTest {};

// A missing file and a file without a table header each raise a runtime error naming the .dbf file
// at once, with no waiting or question.
TEST_F(OpenFileTest, AFileThatCannotBeOpenedIsAnErrorNotARetry) {
  std::ofstream(dir_.file("daten/kaputt.dbf")) << "kein Tabellenkopf";
  for (const char* name : {"fehlt", "kaputt"}) {
    SCOPED_TRACE(name);
    try {
      DBaufmachen(std::string("C:\\daten\\") + name, std::nullopt, "S");
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(name) + ".dbf"), std::string::npos)
          << e.what();
    }
  }
  EXPECT_TRUE(Pauses().empty());
  EXPECT_TRUE(questions.empty());
}

// Before hpar there are no program-wide flags. The routines still succeed, and no flags are
// created along the way.
TEST_P(OpenTest, WithoutHparEachRoutineWorksOnFlagsOfItsOwn) {
  ASSERT_EQ(DeclaredFlags(), nullptr);
  EXPECT_EQ(DBaufmachen("C:\\daten\\kunden", std::nullopt, "E"), 0);
  db::DbGoto(Value(1));
  EXPECT_EQ(Satzdelete(), 0);
  EXPECT_EQ(Satzsperren(), 0);
  EXPECT_EQ(DeclaredFlags(), nullptr);
}

TEST_P(OpenTest, AfterHparTheRoutinesWriteTheProgramWideFlags) {
  // Runs in a child, because hpar declares the flags for the whole process and this process must
  // keep having none.
  InAChild([&] {
    hpar();
    ProgramFlags* flags = DeclaredFlags();
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->upfehl, 0);
    EXPECT_EQ(flags->vnetz, "N");
    EXPECT_EQ(flags->schalt, " ");
    EXPECT_EQ(flags->vara, Value(".F."));

    // upfehl is set to 9 before each call to show that a successful routine resets it to 0. vara
    // becomes true after an exclusive open and false after a shared one.
    flags->upfehl = 9;
    EXPECT_EQ(DBaufmachen("C:\\daten\\kunden", std::nullopt, "E"), 0);
    EXPECT_EQ(flags->vara, Value(true));
    EXPECT_EQ(flags->upfehl, 0);
    db::DbCloseArea();
    EXPECT_EQ(DBaufmachen("C:\\daten\\kunden", std::nullopt, "S"), 0);
    EXPECT_EQ(flags->vara, Value(false));
    EXPECT_EQ(flags->schalt, " ");  // the parameter of the same name leaves it alone

    db::DbGoto(Value(2));
    for (int (*routine)() : {Satzdelete, Satzrecall, Satzsperren, Satzappend}) {
      flags->upfehl = 9;
      EXPECT_EQ(routine(), 0);
      EXPECT_EQ(flags->upfehl, 0);
    }

    // Declaring again keeps laufz and gives the others their first values.
    flags->laufz = Value(true);
    flags->schalt = "S";
    hpar();
    // Declaring again reuses the same flags object instead of making a new one.
    EXPECT_EQ(DeclaredFlags(), flags);
    EXPECT_EQ(flags->laufz, Value(true));
    EXPECT_EQ(flags->vnetz, "J");
    EXPECT_EQ(flags->schalt, " ");
    EXPECT_EQ(flags->vara, Value(".F."));
  });
}

INSTANTIATE_TEST_SUITE_P(Stores, OpenTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::tables
