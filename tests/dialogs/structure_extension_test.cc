// StrukturErweiterung on a table with memos and records, run from a current
// directory other than the data directory, on both stores: a data directory of
// files, or drive T: whose tables live in the database while plain files (the
// structure table in the current directory) stay files.
#include <filesystem>
#include <set>

#include "runtime/db/store/table_place.h"
#include "runtime/db/structure_copy.h"
#include "tables/data_directory.h"
#include "tests/dialogs/dialog_test_support.h"
#include "tests/support/failing_sync.h"
#include "tests/support/temp_dir.h"

namespace kalvento::dialogs::testing {
namespace {

namespace fs = std::filesystem;
using ::kalvento::testing::Store;

// `Base` decides the store: BothStoresDialogTest for the suite on both,
// DialogTest for what only files have.
template <class Base>
class StructureFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    // Files: the folder's host path; database: the drive standing for it.
    data_.cDatver =
        this->store() == Store::kFiles ? this->dir_.path() + "/" : this->drive_->path("");
    db::DbSelectArea(Value(4));
    db::DbCreate(
        Value(data_.cDatver + "ADRESSEN"),
        db::testing::Structure({db::testing::Row("NAME", "C", 10), db::testing::Row("PLZ", "N", 5),
                                db::testing::Row("NOTIZ", "M", 10)}),
        {}, Value(false));
    for (int i = 1; i <= 5; ++i) {
      db::DbAppend();
      db::FieldPut(1, Value("Name" + std::to_string(i)));
      db::FieldPut(2, Value(24100 + i));
      db::FieldPut(3, Value("Notiz zu Satz " + std::to_string(i) + "\r\nzweite Zeile"));
    }
    db::DbCloseArea();
    db::DbSelectArea(Value(1));
    dlg_ = QVDialog::New(nullptr, nullptr, Point{0, 0}, Size{400, 300});
  }

  // {name, type, length, decimals} of every field of `table`, and its records
  // as "NAME|PLZ|NOTIZ|..." lines; the table is opened in area 8 and closed.
  static std::vector<std::string> Contents(const std::string& table, std::string* fields) {
    int area = db::Select();
    db::DbSelectArea(Value(8));
    db::DbUseArea({}, {}, Value(table));
    fields->clear();
    Value structure = db::DbStruct();
    for (const Value& f : structure.array()) {
      const rt::Array& d = f.array();
      *fields += d[0].text() + ":" + d[1].text() + std::to_string(int(d[2].number())) + " ";
    }
    std::vector<std::string> rows;
    for (db::DbGoTop(); !db::Eof(); db::DbSkip()) {
      std::string row;
      for (int i = 1; i <= db::FCount(); ++i) {
        Value v = db::FieldGet(i);
        row += (v.isNumber() ? std::to_string(int(v.number())) : v.text()) + "|";
      }
      rows.push_back(row);
    }
    db::DbCloseArea();
    db::DbSelectArea(Value(area));
    return rows;
  }

  // Is there a table `name` in the data directory, where its store keeps it?
  bool TableExists(const std::string& name) const {
    return rt::db::TableStoreExists(rt::db::LocateTable(data_.cDatver + name, ".dbf"));
  }

  // The table and memo files (.dbf, .dbt) in the data directory's folder.
  std::set<std::string> FolderTables() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(this->dir_.path())) {
      std::string ext = entry.path().extension().string();
      if (ext == ".dbf" || ext == ".dbt") names.insert(entry.path().filename().string());
    }
    return names;
  }

  kalvento::testing::TempDir elsewhere_{true};  // the current directory
  tables::DataDirectory data_;
  tables::DataDirectoryScope dataScope_{data_};
  std::shared_ptr<QVDialog> dlg_;
};

using StructureTest = StructureFixture<BothStoresDialogTest>;
using StructureOnFilesTest = StructureFixture<DialogTest>;

TEST_P(StructureTest, ANewFieldFollowsTheOldOnesAndEveryRecordAndMemoIsKept) {
  std::string before;
  std::vector<std::string> old = Contents(data_.cDatver + "ADRESSEN", &before);
  dlg_->StrukturErweiterung("ADRESSEN", {{"ORT", "C", 40, 0}}, 7);

  std::string fields;
  std::vector<std::string> rows = Contents(data_.cDatver + "ADRESSEN", &fields);
  EXPECT_EQ(fields, "NAME:C10 PLZ:N5 NOTIZ:M10 ORT:C40 ");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0],
            "Name1     |24101|Notiz zu Satz 1\r\nzweite Zeile|" + std::string(40, ' ') + "|");
  EXPECT_EQ(rows[4].substr(0, 18), "Name5     |24105|N");

  // The backup holds the old table; the working copy lies in the data
  // directory; the structure table is gone from the current directory.
  std::string backupFields;
  EXPECT_EQ(Contents(data_.cDatver + "ADRESSENk", &backupFields), old);
  EXPECT_EQ(backupFields, before);
  EXPECT_TRUE(TableExists("temp"));
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "temp.dbf"));
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "Struct.dbf"));
  // In the database store every table of the rebuild is there, none a file.
  const std::set<std::string> files = {"ADRESSEN.dbf", "ADRESSEN.dbt", "ADRESSENk.dbf",
                                       "ADRESSENk.dbt", "KUNDEN.dbf",   "temp.dbf",
                                       "temp.dbt"};
  EXPECT_EQ(FolderTables(), GetParam() == Store::kFiles ? files : std::set<std::string>{});

  // Area 7 is empty, the caller's area current.
  EXPECT_EQ(db::Select(), 1);
  db::DbSelectArea(Value(7));
  EXPECT_FALSE(db::Used());
  db::DbSelectArea(Value(1));

  // A second run backs up the extended table.
  dlg_->StrukturErweiterung("ADRESSEN", {}, 7);
  Contents(data_.cDatver + "ADRESSENk", &backupFields);
  EXPECT_EQ(backupFields, "NAME:C10 PLZ:N5 NOTIZ:M10 ORT:C40 ");
  EXPECT_EQ(Contents(data_.cDatver + "ADRESSEN", &fields).size(), 5u);
  EXPECT_EQ(fields, "NAME:C10 PLZ:N5 NOTIZ:M10 ORT:C40 ");
}

TEST_P(StructureTest, AFailedRebuildIsAnErrorThatNamesTheBackupWhichHoldsTheRecords) {
  try {
    dlg_->StrukturErweiterung("ADRESSEN", {{"ORT", "X", 40, 0}}, 7);
    ADD_FAILURE() << "a field of type X was accepted";
  } catch (const rt::RuntimeError& e) {
    std::string message = e.description();
    EXPECT_NE(
        message.find("Die alten Daten stehen unverändert in " + data_.cDatver + "ADRESSENk.dbf"),
        std::string::npos)
        << message;
  }
  std::string fields;
  EXPECT_EQ(Contents(data_.cDatver + "ADRESSENk", &fields).size(), 5u);
}

TEST_F(StructureOnFilesTest, ABackupThatCannotBeSyncedStopsTheRebuildBeforeTheTableIsReplaced) {
  std::string before;
  std::vector<std::string> old = Contents(data_.cDatver + "ADRESSEN", &before);
  {
    kalvento::testing::FailingSync failing("ADRESSENk.dbf");
    EXPECT_THROW(dlg_->StrukturErweiterung("ADRESSEN", {{"ORT", "C", 40, 0}}, 7),
                 rt::RuntimeError);
    EXPECT_GE(failing.failures(), 1);
  }
  std::string fields;
  EXPECT_EQ(Contents(data_.cDatver + "ADRESSEN", &fields), old);
  EXPECT_EQ(fields, before);
}

TEST_P(StructureTest, ATableAnotherProcessHasOpenIsRefusedBeforeAnythingIsWritten) {
  const std::string table = data_.cDatver + "ADRESSEN";
  db::testing::Signal ready, done;
  pid_t other = db::testing::RunChild([&] {
    db::DbUseArea(Value(true), {}, Value(table), {}, Value(true));
    ready.send();
    done.receive();
    return 0;
  });
  ready.receive();
  try {
    dlg_->StrukturErweiterung("ADRESSEN", {{"ORT", "C", 40, 0}}, 7);
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(e.description(), "Tabelle wird von einem anderen Benutzer verwendet: " + table);
  }
  done.send();
  EXPECT_EQ(db::testing::WaitChild(other), 0);
  EXPECT_FALSE(TableExists("ADRESSENk"));
  EXPECT_FALSE(TableExists("temp"));
  EXPECT_FALSE(fs::exists(elsewhere_.path() / "Struct.dbf"));
  EXPECT_EQ(db::Select(), 1);
  std::string fields;
  EXPECT_EQ(Contents(table, &fields).size(), 5u);
  EXPECT_EQ(fields, "NAME:C10 PLZ:N5 NOTIZ:M10 ");
}

TEST_P(StructureTest, EveryFailureSelectsTheCallersAreaAgainAndLeavesNoWorkingFiles) {
  const struct {
    const char* table;
    std::vector<QVDialog::NewField> fields;
  } cases[] = {
      {"FEHLT", {}},
      {"ADRESSEN", {{"ORT", "X", 40, 0}}},  // a type the table format lacks
      {"ADRESSEN", {{"NAME", "C", 5, 0}}},  // a name the table has
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.fields.size()));
    db::DbSelectArea(Value(3));
    try {
      dlg_->StrukturErweiterung(c.table, c.fields, 7);
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()).find("()"), std::string::npos) << e.what();
    }
    EXPECT_EQ(db::Select(), 3);
    db::DbSelectArea(Value(7));
    EXPECT_FALSE(db::Used());
    EXPECT_FALSE(TableExists("temp"));
    EXPECT_FALSE(fs::exists(elsewhere_.path() / "Struct.dbf"));
  }
  std::string fields;
  EXPECT_EQ(Contents(data_.cDatver + "ADRESSEN", &fields).size(), 5u);
  EXPECT_EQ(fields, "NAME:C10 PLZ:N5 NOTIZ:M10 ");
}

TEST_P(StructureTest, AMissingTableIsAnErrorAndLeavesNoBackup) {
  EXPECT_THROW(dlg_->StrukturErweiterung("FEHLT", {}, 7), rt::RuntimeError);
  EXPECT_FALSE(TableExists("FEHLTk"));
}

INSTANTIATE_TEST_SUITE_P(Stores, StructureTest, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::dialogs::testing
