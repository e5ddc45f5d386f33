// What field writes store and field reads accept: numbers rounded as STR shows
// them, and every value read back from either store exactly as written;
// damaged field texts refused with the table, record and field named, memo
// references checked against the memo file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::StoreDir;
using testing::Structure;
using testing::TempDir;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes of record 1's first field in a one-field table (header 32 + 32 + 2).
constexpr size_t kFirstField = 32 + 32 + 2 + 1;

// What holds for either store: a value read back after the table was closed.
class FieldValues : public testing::BothStoresTest {};

TEST_P(FieldValues, NumbersRoundHalfAwayFromZeroAndASeekFindsWhatWasStored) {
  struct Case {
    double value;
    int length, decimals;
    const char* stored;
  };
  const Case cases[] = {
      {2.5, 5, 0, "    3"},    {0.5, 5, 0, "    1"},
      {-2.5, 5, 0, "   -3"},   {2.675, 10, 2, "      2.68"},
      {1.005, 6, 2, "  1.01"}, {0.125, 8, 2, "    0.13"},
      {-0.4, 5, 0, "    0"},   {123456789012.5, 15, 0, "   123456789013"},
      {42.0, 6, 1, "  42.0"},    {9.995, 5, 2, "10.00"},
      {0.05, 4, 1, " 0.1"},      {1e-7, 6, 2, "  0.00"},
      // Every digit of a number of up to 15 significant digits, and of every
      // integer up to 2^53, is kept as written.
      {123456789012345.0, 19, 0, "    123456789012345"},
      {999999999999999.0, 19, 0, "    999999999999999"},
      {4503599627370497.0, 19, 0, "   4503599627370497"},
      {9007199254740992.0, 19, 0, "   9007199254740992"},
      {98765432109.99, 16, 2, "  98765432109.99"},
      {123456789012.34, 16, 2, " 123456789012.34"},
      {-123456789012.34, 16, 2, "-123456789012.34"},
      {99999999999999.5, 19, 4, "99999999999999.5000"},
      {0.1 + 0.2, 20, 17, " 0.30000000000000004"},
      {1.5e20, 22, 0, " 150000000000000000000"},
  };
  StoreDir dir(GetParam());
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string table = dir.file("n" + std::to_string(++number));
    DbCreate(table, Structure({Row("N", "N", c.length, c.decimals)}), Value(), Value(true));
    OrdCreate(Value(table), Value(), Value("N"));
    // A neighbour holding the value the other rounding gives, so a seek that
    // rounds differently from the write finds the wrong record.
    DbAppend();
    FieldPut(1, Value(c.value));
    DbAppend();
    FieldPut(1, Value(c.value + (c.value < 0 ? 0.5 : -0.5) / std::pow(10.0, c.decimals)));
    DbCommit();
    if (dir.files()) {
      EXPECT_EQ(Bytes(dir.hostFile("n" + std::to_string(number) + ".dbf")).substr(kFirstField, c.length),
                c.stored);
    }
    EXPECT_TRUE(DbSeek(Value(c.value)));
    EXPECT_EQ(RecNo(), 1);
    // From the store, not from the work area's buffer: the number the text shows.
    DbCloseArea();
    DbUseArea(Value(), Value(), Value(table));
    OrdListAdd(Value(table));
    DbGoto(Value(1));
    EXPECT_EQ(FieldGet(1), Value(std::stod(c.stored)));
    EXPECT_TRUE(DbSeek(Value(c.value)));
    EXPECT_EQ(RecNo(), 1);
    DbCloseArea();
  }
}

TEST_P(FieldValues, DatesLogicalsTextsAndMemosComeBackAsWritten) {
  // Every byte but NUL and 0x1A, which ends a memo in a memo file; Windows-1252's
  // unassigned 0x81 0x8D 0x8F 0x90 0x9D too.
  std::string allBytes;
  for (int b = 1; b < 256; ++b) {
    if (b != 0x1A) allBytes.push_back(static_cast<char>(b));
  }
  struct Case {
    Date date;
    bool logical;
    std::string text;      // as written into the C(12) field
    std::string expected;  // as read back
    std::string memo;
  };
  const std::vector<Case> cases = {
      {Date::FromYmd(1, 1, 1), true, "  vorn", "  vorn      ", "Zeile 1\r\nZeile 2"},
      {Date::FromYmd(16, 9, 20), false, "", "            ", ""},
      {Date::FromYmd(2024, 2, 29), true, "M\xFCller \x80", "M\xFCller \x80    ", allBytes},
      {Date::FromYmd(9999, 12, 31), false, "\x81\x8D\x8F\x90\x9D\xFF", "\x81\x8D\x8F\x90\x9D\xFF      ",
       std::string(70000, 'x') + "  "},
      {Date(), true, "a\tb\r\nc  ", "a\tb\r\nc      ", "   "},
      {Date::FromYmd(1999, 12, 31), false, "zw\xF6lf Zeichen und mehr", "zw\xF6lf Zeiche", " "},
  };
  StoreDir dir(GetParam());
  DbCreate(dir.file("v"),
           Structure({Row("AM", "D", 8), Row("OK", "L", 1), Row("TEXT", "C", 12),
                      Row("NOTIZ", "M", 10)}),
           Value(), Value(true));
  for (const Case& c : cases) {
    DbAppend();
    FieldPut(1, Value(c.date));
    FieldPut(2, Value(c.logical));
    FieldPut(3, Value(c.text));
    FieldPut(4, Value(c.memo));
  }
  DbCloseArea();
  DbUseArea(Value(), Value(), Value(dir.file("v")));
  ASSERT_EQ(LastRec(), static_cast<int>(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.date.Dtos());
    DbGoto(Value(static_cast<int>(i + 1)));
    EXPECT_EQ(FieldGet(1), Value(c.date));
    EXPECT_EQ(FieldGet(1).date().Dtos(), c.date.Dtos());
    EXPECT_EQ(FieldGet(2), Value(c.logical));
    EXPECT_EQ(FieldGet(3), Value(c.expected));
    EXPECT_EQ(FieldGet(4), Value(c.memo));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, FieldValues, ::kalvento::testing::BothStores(),
                         ::kalvento::testing::StoreName);

// Writes `text` over one field of record 1 of a closed table.
void Patch(const std::string& path, size_t offset, const std::string& text) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A table of N(8,2), D and L fields with one blank record.
class FieldTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    DbCreate(dir_.file("f"),
             Structure({Row("BETRAG", "N", 8, 2), Row("AM", "D", 8), Row("OK", "L", 1)}), Value(),
             Value(true));
    DbAppend();
    DbCloseArea();
  }
  // Field offsets in record 1: header 32 + 3 * 32 + 2, deletion flag.
  static constexpr size_t kNumber = 32 + 3 * 32 + 2 + 1, kDate = kNumber + 8, kLogical = kDate + 8;

  Value Read(size_t offset, const std::string& text, int field) {
    Patch(dir_.file("f.dbf"), offset, text);
    DbUseArea(Value(), Value(), Value(dir_.file("f")));
    Value v = FieldGet(field);
    DbCloseArea();
    return v;
  }
  TempDir dir_;
};

TEST_F(FieldTexts, SoundTextsReadAsTheirValues) {
  EXPECT_EQ(Read(kNumber, "  -12.50", 1), Value(-12.5));
  EXPECT_EQ(Read(kNumber, "    +7  ", 1), Value(7.0));
  EXPECT_EQ(Read(kNumber, std::string("12.5\0\0\0\0", 8), 1), Value(12.5));
  EXPECT_EQ(Read(kNumber, "        ", 1), Value(0.0));
  // Dates before the year 100 are dates like any other.
  for (const char* text : {"00160920", "00010101", "20240229"})
    EXPECT_EQ(Read(kDate, text, 2).date().Dtos(), text);
  int y = 0, m = 0, d = 0;
  Read(kDate, "00160920", 2).date().ToYmd(&y, &m, &d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 160920);
  // Blank, and the zeros some writers store for no date, are the empty date.
  EXPECT_TRUE(Read(kDate, "        ", 2).date().empty());
  EXPECT_TRUE(Read(kDate, "00000000", 2).date().empty());
  EXPECT_EQ(Read(kLogical, "y", 3), Value(true));
  EXPECT_EQ(Read(kLogical, "n", 3), Value(false));
  EXPECT_EQ(Read(kLogical, "?", 3), Value(false));
}

TEST_F(FieldTexts, DamagedTextsAreErrorsNamingTableRecordAndField) {
  struct Case {
    size_t offset;
    const char* text;
    int field;
    const char* name;
  };
  const Case cases[] = {
      {kNumber, "  1 2.00", 1, "BETRAG"}, {kNumber, "    0x1F", 1, "BETRAG"},
      {kNumber, "  1.0e+5", 1, "BETRAG"}, {kNumber, "   12,50", 1, "BETRAG"},
      {kNumber, "     12.", 1, "BETRAG"}, {kNumber, "       -", 1, "BETRAG"},
      {kNumber, "********", 1, "BETRAG"}, {kDate, "20230231", 2, "AM"},
      {kDate, "2023AB01", 2, "AM"},       {kDate, "2023    ", 2, "AM"},
      {kDate, "20231301", 2, "AM"},       {kLogical, "X", 3, "OK"},
      {kLogical, "1", 3, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Read(c.offset, c.text, c.field);
      ADD_FAILURE() << "read as a value";
    } catch (const RuntimeError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("f.dbf, Satz 1, Feld " + std::string(c.name)), std::string::npos) << what;
      EXPECT_NE(what.find(c.text), std::string::npos) << what;
    }
    DbCloseAll();
  }
}

// A table with one memo field and two records holding "erste" and a memo of
// three blocks; memo block numbers are in the records at kMemo1 and kMemo2.
class MemoFields : public ::testing::Test {
 protected:
  void SetUp() override {
    DbCreate(dir_.file("m"), Structure({Row("NOTES", "M", 10)}), Value(), Value(true));
    DbAppend();
    FieldPut(1, Value("erste"));
    DbAppend();
    FieldPut(1, Value(std::string(1100, 'z')));
    DbCloseArea();
  }
  static constexpr size_t kMemo1 = 32 + 32 + 2 + 1, kMemo2 = kMemo1 + 11;

  // Record `n`'s memo, or the error reading it gives.
  std::string MemoOf(int n) {
    DbUseArea(Value(), Value(), Value(dir_.file("m")));
    DbGoto(Value(n));
    std::string out;
    try {
      out = FieldGet(1).text();
    } catch (const RuntimeError& e) {
      out = std::string("Fehler: ") + e.what();
    }
    DbCloseArea();
    return out;
  }
  TempDir dir_;
};

TEST_F(MemoFields, ABlockBeyondTheMemoFileIsDamageNotAnotherRecordsMemo) {
  ASSERT_EQ(MemoOf(2), std::string(1100, 'z'));
  // 2^32 + 1 would wrap round to block 1, the first record's memo.
  for (const char* block : {"4294967297", "9999999999", "        99"}) {
    SCOPED_TRACE(block);
    Patch(dir_.file("m.dbf"), kMemo2, block);
    std::string got = MemoOf(2);
    EXPECT_NE(got.find("m.dbf, Satz 2, Feld NOTES"), std::string::npos) << got;
    EXPECT_NE(got.find("außerhalb der Memodatei"), std::string::npos) << got;
  }
}

TEST_F(MemoFields, AMemoFileCutInsideItsLastMemoIsDamage) {
  std::filesystem::resize_file(dir_.file("m.dbt"), 512 * 3);  // the 1100 bytes start at block 2
  std::string got = MemoOf(2);
  EXPECT_NE(got.find("m.dbf, Satz 2, Feld NOTES"), std::string::npos) << got;
  EXPECT_NE(got.find("abgeschnitten"), std::string::npos) << got;
  EXPECT_EQ(MemoOf(1), "erste");
}

TEST_F(MemoFields, AMissingMemoFileIsNamedWithTheReasonInGerman) {
  std::filesystem::remove(dir_.file("m.dbt"));
  try {
    DbUseArea(Value(), Value(), Value(dir_.file("m")));
    ADD_FAILURE() << "opened without its memo file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "Memodatei fehlt: " + dir_.file("m.dbt") +
                                         ": Die Datei oder ihr Ordner fehlt. (No such file or "
                                         "directory)");
  }
  DbCloseAll();
}

// The next free block in the memo file's header is only a hint: one behind
// the file's end would put a new memo into others, one far beyond it would
// leave a gap of terabytes before it. A new memo always goes at the end.
TEST_F(MemoFields, ANewMemoGoesAtTheFilesEndWhateverTheHeaderSays) {
  ASSERT_EQ(Bytes(dir_.file("m.dbt")).size(), 5u * 512);
  const std::string farPast("\xFF\xFF\xFF\x7F", 4), behind("\x02\0\0\0", 4);
  for (const std::string& counter : {farPast, behind}) {
    const size_t end = Bytes(dir_.file("m.dbt")).size();
    Patch(dir_.file("m.dbt"), 0, counter);
    DbUseArea(Value(), Value(), Value(dir_.file("m")), Value(), Value(false));
    FieldPut(1, Value("neu"));
    DbCloseArea();
    EXPECT_EQ(MemoOf(1), "neu");
    EXPECT_EQ(MemoOf(2), std::string(1100, 'z'));
    const std::string after = Bytes(dir_.file("m.dbt"));
    EXPECT_EQ(after.size(), end + 512);
    EXPECT_EQ(after.substr(end, 5), "neu\x1A\x1A");
    EXPECT_EQ(after.substr(0, 4),
              std::string(1, static_cast<char>(end / 512 + 1)) + std::string(3, '\0'));
  }
}

// Version 0x8B tables keep each memo as FF FF 08 00, a length counting those 8
// bytes and the text, and the text; the memo file's header gives the block size.
TEST_F(MemoFields, LengthPrefixedMemosOfVersion8BTablesReadAndWriteInTheirLayout) {
  Patch(dir_.file("m.dbf"), 0, "\x8B");
  std::string dbt(3 * 1024, '\0');
  dbt[0] = 3;      // next free block
  dbt[21] = 0x04;  // block size 1024
  const std::string marker("\xFF\xFF\x08\x00", 4);
  dbt.replace(1024, 4, marker);
  dbt[1024 + 4] = 8 + 5;
  dbt.replace(1024 + 8, 5, "Hallo");
  dbt.replace(2048, 4, marker);
  dbt[2048 + 4] = static_cast<char>((8 + 1200) & 0xFF);
  dbt[2048 + 5] = static_cast<char>((8 + 1200) >> 8);
  dbt.resize(2048 + 8);
  dbt.append(1200, 'L');  // runs on into block 3, which ends the file
  dbt.back() = '\x1A';    // a text byte, not an end mark, in this layout
  std::ofstream(dir_.file("m.dbt"), std::ios::binary) << dbt;
  Patch(dir_.file("m.dbf"), kMemo1, "         1");
  Patch(dir_.file("m.dbf"), kMemo2, "         2");

  EXPECT_EQ(MemoOf(1), "Hallo");
  EXPECT_EQ(MemoOf(2), std::string(1199, 'L') + "\x1A");

  DbUseArea(Value(), Value(), Value(dir_.file("m")), Value(), Value(false));
  FieldPut(1, Value("neu"));
  DbCloseArea();
  EXPECT_EQ(MemoOf(1), "neu");
  std::string after = Bytes(dir_.file("m.dbt"));
  ASSERT_EQ(after.size(), 5u * 1024);  // appended at block 4, one block of 1024
  EXPECT_EQ(after.substr(4 * 1024, 11), marker + std::string("\x0B\0\0\0neu", 7));
  EXPECT_EQ(after[0], 5);

  // A length that runs past the end of the file is damage, as is one shorter
  // than the block's own 8 bytes.
  Patch(dir_.file("m.dbt"), 2048 + 5, "\x10");
  EXPECT_NE(MemoOf(2).find("abgeschnitten"), std::string::npos) << MemoOf(2);
  Patch(dir_.file("m.dbt"), 2048 + 4, std::string("\x04\0", 2));
  EXPECT_NE(MemoOf(2).find("kürzer als der Blockkopf"), std::string::npos) << MemoOf(2);
}

}  // namespace
}  // namespace kalvento::rt::db
