/*
 * Tests, run once for each store, of copying a table's structure and records: exporting whole
 * tables or a chosen part, rebuilding a table from an editable structure table, and refusing bad
 * creates. Each test builds its own tables in a StoreDir for the store under test and reopens them
 * by name, so the same calls must behave alike on files and in the database. The rebuild test
 * chains export, structure copy, create-from and import in the order a structure change needs,
 * then checks that every record and its deletion mark came through.
 */
#include "runtime/db/structure_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::StoreDir;
using testing::Structure;

// Every test runs on both stores.
class StructureCopy : public testing::BothStoresTest {};

// Leaves kunde closed with five records, UMSATZ i * 100.25, and record 4 marked deleted, so a
// rebuild can be checked for losing neither values nor the mark.
void MakeThreeFieldTable(const StoreDir& dir) {
  DbCreate(dir.file("kunde"),
           Structure({Row("NAME", "C", 20), Row("UMSATZ", "N", 10, 2), Row("NOTIZ", "M", 10)}),
           Value(), Value(true));
  for (int i = 1; i <= 5; ++i) {
    DbAppend();
    FieldPut(1, Value("Kunde " + std::to_string(i)));
    FieldPut(2, Value(i * 100.25));
    FieldPut(3, Value("Notiz " + std::to_string(i)));
  }
  DbGoto(Value(4));
  DbDelete();
  DbCloseArea();
}

// The rebuild a table's structure extension does: backup, working copy,
// structure table, new fields, new table, records back.
TEST_P(StructureCopy, RebuildWithANewFieldKeepsEveryRecord) {
  StoreDir dir(GetParam());
  MakeThreeFieldTable(dir);
  const std::string table = dir.file("kunde");
  DbSelectArea(Value(5));
  DbUseArea(Value(), Value(), Value(table));
  // Two full copies before anything changes: kundek stays as the backup checked at the end, temp
  // is what the records are imported from.
  _DbExport(Value(table + "k"), Value(Array{}), Value(false));
  _DbExport(Value(dir.file("temp")), Value(Array{}), Value(false));
  // One record per field, so three records here; names come back blank-padded to the ten
  // characters of FIELD_NAME.
  DbCopyExtStruct(Value(dir.file("Struct")));
  DbUseArea(Value(), Value(), Value(dir.file("Struct")));
  EXPECT_EQ(LastRec(), 3);
  EXPECT_EQ(FieldName(1), "FIELD_NAME");
  EXPECT_EQ(FieldGet(1), Value("NAME      "));
  // The appended record becomes a fourth field, ORT C(40); FieldPos finds the columns whatever the
  // case of the name.
  DbAppend();
  FieldPut(FieldPos("Field_Name"), Value("ORT"));
  FieldPut(FieldPos("Field_Type"), Value("C"));
  FieldPut(FieldPos("Field_Len"), Value(40));
  FieldPut(FieldPos("Field_Dec"), Value(0));
  DbCloseArea();
  // The new table is left open in the selected area 5 and starts empty.
  DbCreateFrom(Value(table), Value(), Value(dir.file("Struct")));
  EXPECT_EQ(Select(), 5);
  EXPECT_EQ(LastRec(), 0);
  DbUseArea(Value(), Value(), Value(table));
  DbImport(Value(dir.file("Temp")));  // the copy is found without regard to case
  ASSERT_EQ(LastRec(), 5);
  ASSERT_EQ(FCount(), 4);
  EXPECT_EQ(FieldName(4), "ORT");
  for (int i = 1; i <= 5; ++i) {
    DbGoto(Value(i));
    // Only the first seven characters are compared, since NAME is C(20) and comes back
    // blank-padded.
    EXPECT_EQ(FieldGet(1).text().substr(0, 7), "Kunde " + std::to_string(i));
    EXPECT_DOUBLE_EQ(FieldGet(2).number(), i * 100.25);
    EXPECT_EQ(FieldGet(3), Value("Notiz " + std::to_string(i)));
    EXPECT_EQ(FieldGet(4), Value(std::string(40, ' ')));
    // Only record 4 was deleted, so the mark must survive export and import.
    EXPECT_EQ(Deleted(), i == 4);
  }
  DbCloseArea();
  EXPECT_EQ(FErase(Value(dir.file("Struct.dbf"))), 0);
  // The file is gone after the first erase, so the second one fails with -1.
  EXPECT_EQ(FErase(Value(dir.file("Struct.dbf"))), -1);
  // A file beside the tables is a file of the drive's folder on either store.
  std::ofstream(dir.hostFile("notiz.txt")) << "x";
  EXPECT_EQ(FErase(Value(dir.file("notiz.txt"))), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.hostFile("notiz.txt")));

  // The backup holds the old table whole.
  DbUseArea(Value(), Value(), Value(table + "k"));
  EXPECT_EQ(FCount(), 3);
  EXPECT_EQ(LastRec(), 5);
  DbGoto(Value(5));
  EXPECT_EQ(FieldGet(3), Value("Notiz 5"));
}

TEST_P(StructureCopy, ExportFollowsScopeAndHiddenDeletedRecords) {
  StoreDir dir(GetParam());
  DbCreate(dir.file("src"), Structure({Row("N", "N", 4), Row("T", "C", 3)}), Value(), Value(true));
  for (int i = 1; i <= 6; ++i) {
    DbAppend();
    FieldPut(1, Value(i));
  }
  DbGoto(Value(2));
  DbDelete();
  DbGoto(Value(3));
  // With deleted records hidden, record 2 is left out of every export below, while the pointer
  // stays on record 3.
  SetDeleted(Value(true));
  _DbExport(Value(dir.file("a")));
  // Only field N, and only records whose N is under 5: 1, 3 and 4.
  _DbExport(Value(dir.file("b")), Value(Array{Value("n")}), Value(), Value(),
            Value(CodeBlock([](const Args&) { return Value(FieldGet(1).number() < 5); })));
  // Starting at the pointer on record 3, this export takes two records, 3 and 4, with both fields.
  _DbExport(Value(dir.file("c")), Value(), Value(true), Value(), Value(), Value(2));
  EXPECT_EQ(RecNo(), 3);  // the pointer is back
  SetDeleted(Value(false));
  auto numbers = [&](const char* name) {
    // The first argument opens each copy in the lowest free area.
    DbUseArea(Value(true), Value(), Value(dir.file(name)));
    std::vector<int> out;
    for (DbGoTop(); !Eof(); DbSkip()) out.push_back(static_cast<int>(FieldGet(1).number()));
    int fields = FCount();
    DbCloseArea();
    return std::make_pair(out, fields);
  };
  EXPECT_EQ(numbers("a"), std::make_pair(std::vector<int>{1, 3, 4, 5, 6}, 2));
  EXPECT_EQ(numbers("b"), std::make_pair(std::vector<int>{1, 3, 4}, 1));
  EXPECT_EQ(numbers("c"), std::make_pair(std::vector<int>{3, 4}, 2));
}

TEST_P(StructureCopy, ExportOfAWholeTableCopiesEveryRecordAsItIs) {
  StoreDir dir(GetParam());
  DbCreate(dir.file("src"), Structure({Row("N", "N", 4), Row("T", "C", 3)}), Value(), Value(true));
  for (int i = 1; i <= 1000; ++i) {
    DbAppend();
    FieldPut(1, Value(i));
    FieldPut(2, Value(std::to_string(i % 7)));
    if (i % 10 == 0) DbDelete();
  }
  _DbExport(Value(dir.file("copy")));
  DbCloseArea();
  // On the file store, the record bytes after the header (32 + 2 fields * 32 + 2 = 98 bytes) must
  // match exactly, deletion flags included.
  if (dir.files()) {
    auto body = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      std::string all((std::istreambuf_iterator<char>(in)), {});
      return all.substr(32 + 2 * 32 + 2);
    };
    EXPECT_EQ(body(dir.hostFile("copy.dbf")), body(dir.hostFile("src.dbf")));
  }
  DbUseArea(Value(), Value(), Value(dir.file("copy")));
  ASSERT_EQ(LastRec(), 1000);
  for (int i = 1; i <= 1000; ++i) {
    DbGoto(Value(i));
    ASSERT_EQ(FieldGet(1), Value(i)) << i;
    // T is C(3) and i % 7 is one digit, so two blanks follow it.
    ASSERT_EQ(FieldGet(2), Value(std::to_string(i % 7) + "  ")) << i;
    ASSERT_EQ(Deleted(), i % 10 == 0) << i;
  }
}

TEST_P(StructureCopy, CreatingOverATableInUseIsRefused) {
  StoreDir dir(GetParam());
  DbCreate(dir.file("busy"), Structure({Row("A", "C", 1)}), Value(), Value(true));
  DbAppend();
  DbSelectArea(Value(2));
  // busy is open in area 1, so creating over it from area 2 throws and the table keeps its one
  // record.
  EXPECT_THROW(DbCreate(Value(dir.file("busy")), Structure({Row("B", "C", 1)})), RuntimeError);
  DbSelectArea(Value(1));
  EXPECT_EQ(LastRec(), 1);
  // An unknown type X is refused, and so are two field names that differ only in case.
  EXPECT_THROW(DbCreate(Value(dir.file("bad")), Structure({Row("A", "X", 1)})), RuntimeError);
  EXPECT_THROW(DbCreate(Value(dir.file("bad")), Structure({Row("A", "C", 1), Row("a", "N", 2)})),
               RuntimeError);
}

// Every StructureCopy test runs once per store, named by StoreName.
INSTANTIATE_TEST_SUITE_P(Stores, StructureCopy, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

}  // namespace
}  // namespace kalvento::rt::db
