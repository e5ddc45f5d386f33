// Interoperability with DBF programs written elsewhere: Debian's python3 with
// its dbf and dbfread packages reads what this engine writes, and this engine
// reads what python's dbf writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/db/db_test_util.h"

namespace kalvento::rt::db {
namespace {

using testing::Row;
using testing::Structure;
using testing::TempDir;

// The tests run this interpreter directly, so they need it installed together with the python
// packages dbf and dbfread.
constexpr const char* kPython = "/usr/bin/python3";

// Runs a python script (written to a file) and returns its standard output.
std::string RunPython(const TempDir& dir, const std::string& script, const std::string& arg,
                      int* status) {
  // Every call writes its script to the same file in `dir`, so each run replaces the previous
  // script.
  std::string path = dir.file("script.py");
  std::ofstream(path) << script;
  // Standard error is joined to standard output, so a python traceback reaches the assertion
  // message that prints `out`.
  std::string command = std::string(kPython) + " " + path + " " + arg + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  *status = ::pclose(pipe);
  // `*status` holds the wait status from pclose, which is zero only when the script exited with
  // code 0.
  return out;
}

// Every record as one line: name|amount|rate|active|born|notes|deleted.
constexpr const char* kReadWithDbf = R"(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
def esc(s): return s.replace('\r', '\\r').replace('\n', '\\n')
for r in t:
    born = r.born.strftime('%Y%m%d') if r.born else ''
    active = {True: 'T', False: 'F', None: '?'}[r.active if r.active in (True, False) else None]
    print('%s|%.2f|%.3f|%s|%s|%s|%s' % (r.name.rstrip(), r.amount or 0, r.rate or 0, active, born,
          esc(r.notes), 'D' if dbf.is_deleted(r) else ''))
)";

// dbfread keeps live and deleted records in separate lists, so deleted records print last with the
// flag D. The line format matches kReadWithDbf, so both readers are checked against the same
// Expected text.
constexpr const char* kReadWithDbfread = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True, encoding='ascii')
def esc(s): return s.replace('\r', '\\r').replace('\n', '\\n')
def line(r, deleted):
    born = r['BORN'].strftime('%Y%m%d') if r['BORN'] else ''
    active = {True: 'T', False: 'F', None: '?'}[r['ACTIVE']]
    return '%s|%.2f|%.3f|%s|%s|%s|%s' % (r['NAME'], r['AMOUNT'] or 0, r['RATE'] or 0, active,
          born, esc(r['NOTES'] or ''), deleted)
for r in t.records: print(line(r, ''))
for r in t.deleted: print(line(r, 'D'))
)";

// Writes three records: one with every field set, one with only NAME set so the other fields stay
// blank, and one marked deleted.
void WriteSample(const TempDir& dir) {
  DbCreate(dir.file("sample"),
           Structure({Row("NAME", "C", 20), Row("AMOUNT", "N", 10, 2), Row("RATE", "F", 8, 3),
                      Row("ACTIVE", "L", 1), Row("BORN", "D", 8), Row("NOTES", "M", 10)}),
           Value(), Value(true));
  DbAppend();
  FieldPut(1, Value("Erika Mustermann"));
  FieldPut(2, Value(-1234.56));
  FieldPut(3, Value(0.125));
  FieldPut(4, Value(true));
  FieldPut(5, Value(Date::FromYmd(1964, 8, 12)));
  // The CR LF pair shows up escaped as \r\n in the readers' output, and the 1100 'z' characters
  // make this memo longer than 1100 bytes.
  FieldPut(6, Value("Erste Zeile\r\nZweite Zeile " + std::string(1100, 'z')));
  DbAppend();
  FieldPut(1, Value("Leer"));
  DbAppend();
  FieldPut(1, Value("Geloescht"));
  FieldPut(2, Value(7.0));
  FieldPut(4, Value(false));
  FieldPut(6, Value("kurz"));
  // The area is closed before python opens the file.
  DbDelete();
  DbCloseArea();
}

// A printf template. The first %s takes the 1100 'z' characters of the long memo and the second
// takes the text a reader prints for the blank logical of "Leer". The deleted record comes last.
const char* const kExpected =
    "Erika Mustermann|-1234.56|0.125|T|19640812|Erste Zeile\\r\\nZweite Zeile %s|\n"
    "Leer|0.00|0.000|%s|||\n"
    "Geloescht|7.00|0.000|F||kurz|D\n";

// The result is about 1250 characters, so it fits in the 4096-byte buffer.
std::string Expected(const char* blankLogical) {
  char buf[4096];
  std::snprintf(buf, sizeof buf, kExpected, std::string(1100, 'z').c_str(), blankLogical);
  return buf;
}

TEST(Interop, PythonDbfReadsWhatThisEngineWrites) {
  TempDir dir;
  WriteSample(dir);
  int status = 0;
  std::string out = RunPython(dir, kReadWithDbf, dir.file("sample.dbf"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, Expected("?"));  // blank logicals read as unknown, blank numbers as empty
}

TEST(Interop, DbfreadReadsWhatThisEngineWrites) {
  TempDir dir;
  WriteSample(dir);
  int status = 0;
  std::string out = RunPython(dir, kReadWithDbfread, dir.file("sample.dbf"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, Expected("?"));
}

// The script writes two tables: memo.dbf in dBase III form, where dbf.delete(t[2]) marks the third
// record (indexing starts at 0), and long.dbf with a 300-character C field.
TEST(Interop, ThisEngineReadsWhatPythonDbfWrites) {
  TempDir dir;
  int status = 0;
  std::string out = RunPython(dir, R"(
import sys, dbf, datetime
t = dbf.Table(sys.argv[1] + '/memo.dbf', 'name C(12); amount N(9,3); born D; ok L; notes M',
              dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('first', -0.5, datetime.date(2001, 12, 31), True, 'line one\r\nline two ' + 'q' * 700))
t.append(('second', 42, None, False, ''))
t.append(('third', 1.25, datetime.date(1999, 1, 1), None, 'x'))
dbf.delete(t[2])
t.close()
t = dbf.Table(sys.argv[1] + '/long.dbf', 'text C(300); n N(3,0)', dbf_type='clp')
t.open(dbf.READ_WRITE)
t.append(('L' * 299 + 'R', 7))
t.close()
)",
                              dir.path(), &status);
  ASSERT_EQ(status, 0) << out;

  DbUseArea(Value(), Value(), Value(dir.file("memo")));
  ASSERT_EQ(LastRec(), 3);
  // C(12) values come back padded with blanks to the field width: "first" plus 7 blanks.
  EXPECT_EQ(FieldGet(1), Value("first       "));
  EXPECT_EQ(FieldGet(2), Value(-0.5));
  EXPECT_EQ(FieldGet(3), Value(Date::FromYmd(2001, 12, 31)));
  EXPECT_EQ(FieldGet(4), Value(true));
  EXPECT_EQ(FieldGet(5), Value("line one\r\nline two " + std::string(700, 'q')));
  DbSkip();
  EXPECT_EQ(FieldGet(2), Value(42.0));
  EXPECT_TRUE(FieldGet(3).date().empty());
  EXPECT_EQ(FieldGet(4), Value(false));
  EXPECT_EQ(FieldGet(5), Value(""));
  EXPECT_FALSE(Deleted());
  DbSkip();
  EXPECT_EQ(FieldGet(4), Value(false));  // python's unknown logical "?"
  EXPECT_EQ(FieldGet(5), Value("x"));
  EXPECT_TRUE(Deleted());
  // A memo written here goes after python's and both stay readable.
  ASSERT_TRUE(RLock());
  // This memo text is stored after the memo blocks python wrote. Reopening the table checks that
  // record 1's memo still reads back intact.
  FieldPut(5, Value("neu"));
  DbCloseArea();
  DbUseArea(Value(), Value(), Value(dir.file("memo")));
  EXPECT_EQ(FieldGet(5), Value("line one\r\nline two " + std::string(700, 'q')));
  DbGoto(Value(3));
  EXPECT_EQ(FieldGet(5), Value("neu"));
  DbCloseArea();

  DbUseArea(Value(), Value(), Value(dir.file("long")));
  ASSERT_EQ(FCount(), 2);
  // The trailing 'R' at position 300 shows the field is read at its full width and is not cut
  // short at 299 characters.
  EXPECT_EQ(FieldGet(1), Value(std::string(299, 'L') + "R"));
  EXPECT_EQ(FieldGet(2), Value(7.0));
}

// Which field texts are values: dbfread, an independent reader, draws the line
// where this engine does for these numbers, dates and logicals.
TEST(Interop, DbfreadAndThisEngineRefuseTheSameFieldTexts) {
  TempDir dir;
  DbCreate(dir.file("texts"), Structure({Row("N", "N", 8, 2), Row("D", "D", 8), Row("L", "L", 1)}),
           Value(), Value(true));
  const char* const texts[][3] = {
      {"  -12.50", "00160920", "y"}, {"  1 2.00", "20240229", "?"}, {"    0x1F", "20230231", "X"},
      {"       7", "2023AB01", " "}, {"       -", "2023    ", "1"},
  };
  // Appending blank records gives each test text a record slot. The field bytes are then
  // overwritten in the file directly.
  for (size_t i = 0; i < std::size(texts); ++i) DbAppend();
  DbCloseArea();
  {
    std::fstream f(dir.file("texts.dbf"), std::ios::in | std::ios::out | std::ios::binary);
    for (size_t i = 0; i < std::size(texts); ++i) {
      // Each record is 18 bytes: the deletion flag plus 8, 8 and 1 bytes of fields. Records start
      // after the 32-byte file header, three 32-byte field descriptors and two more header bytes.
      // The +1 skips the flag, so for i = 1 the N field begins at 130 + 18 + 1 = 149.
      f.seekp(static_cast<std::streamoff>(32 + 3 * 32 + 2 + i * 18 + 1));
      f << texts[i][0] << texts[i][1] << texts[i][2];
    }
  }
  // One line per record, with one verdict per field in the order N, D, L. For example, row 2
  // accepts the date 20240229, while row 3 refuses 20230231.
  const char* const expected = "ok ok ok\nerr ok ok\nerr err err\nok err ok\nerr err err\n";

  int status = 0;
  // With raw=True, dbfread hands over the field bytes unparsed. FieldParser then judges each field
  // on its own, and a ValueError counts as a refusal.
  std::string out = RunPython(dir, R"(
import sys, dbfread
from dbfread.field_parser import FieldParser
t = dbfread.DBF(sys.argv[1], raw=True, encoding='ascii')
parser = FieldParser(t)
for r in t:
    verdicts = []
    for f in t.fields:
        try:
            parser.parse(f, r[f.name])
            verdicts.append('ok')
        except ValueError:
            verdicts.append('err')
    print(' '.join(verdicts))
)",
                              dir.file("texts.dbf"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, expected);

  std::string engine;
  DbUseArea(Value(), Value(), Value(dir.file("texts")));
  for (DbGoTop(); !Eof(); DbSkip()) {
    for (int field = 1; field <= 3; ++field) {
      try {
        // A RuntimeError from FieldGet counts as "err", the same as a ValueError in the python
        // script, so both outputs can be compared to one expected text.
        FieldGet(field);
        engine += "ok";
      } catch (const RuntimeError&) {
        engine += "err";
      }
      engine += field < 3 ? " " : "\n";
    }
  }
  EXPECT_EQ(engine, expected);
}

}  // namespace
}  // namespace kalvento::rt::db
