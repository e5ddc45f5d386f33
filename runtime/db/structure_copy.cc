/*
 * Implements runtime routines that copy table structures and records. DbCopyExtStruct writes the
 * current area's fields as rows of a four-field structure table, and DbCreateFrom and DbCreate
 * build a new table from such a table or from an array. _DbExport copies records of the current
 * area into a new table, and DbImport appends another table's records to the current area. FErase
 * deletes a file or a database table. Every name goes through LocateTable, so it may land in a
 * file or a database; RegisterStructureRoutines binds the routines by name.
 */
#include "runtime/db/structure_copy.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "runtime/db/dbf_table.h"
#include "runtime/db/io.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/db/work_areas.h"
#include "runtime/host_path.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::rt::db {
namespace {

// A non-text or empty argument is a data type error naming the routine.
std::string FileArg(const Value& v, const char* op) {
  if (!v.isText() || v.text().empty())
    throw RuntimeError("data type error", std::string(op) + " erwartet einen Dateinamen");
  return v.text();
}

// Drops trailing blanks and NULs, the padding of fixed-width fields, and leading blanks only.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

// A table held by another user in a conflicting mode becomes an error naming it; otherwise the
// opened store is returned.
std::unique_ptr<TableStore> OpenForCopy(const TablePlace& place, bool exclusive, bool readOnly) {
  TableStore::OpenResult opened = OpenTableStore(place, exclusive, readOnly);
  if (opened.busy) throw RuntimeError("Tabelle wird benutzt", place.path);
  return std::move(opened.store);
}

// The new table is opened only when newArea is given as a logical value; nil leaves it unopened.
void OpenCreated(const std::string& name, const Value& newArea, const Value& alias) {
  if (!newArea.isLogical()) return;
  DbUseArea(newArea, Value(), Value(name), alias);
}

// Exclusive, non-notifying access to the current area for a copy; puts the
// record pointer back afterwards.
class QuietPosition {
 public:
  // Records the record number before notifications are suspended. The destructor goes back to it
  // and resumes notifications even when goTo fails, since a destructor must not throw.
  explicit QuietPosition(WorkArea& area) : area_(area), recNo_(area.recNo()) {
    area_.notifications().suspend();
  }
  ~QuietPosition() {
    try {
      area_.goTo(recNo_);
    } catch (const RuntimeError&) {
    }
    area_.notifications().resume();
  }

 private:
  WorkArea& area_;
  uint32_t recNo_;
};

bool IsTrue(const Value& v) { return v.isLogical() && v.logical(); }

// A value passes only when its type fits the target field type; anything else becomes nil, which
// DbImport skips, leaving that field blank.
Value Convert(const Value& v, char toType) {
  switch (toType) {
    case 'C':
    case 'M':
      return v.isText() ? v : Value();
    case 'N':
    case 'F':
      return v.isNumber() ? v : Value();
    case 'L':
      return v.isLogical() ? v : Value();
    case 'D':
      return v.isDate() ? v : Value();
    default:
      return Value();
  }
}

}  // namespace

void DbCopyExtStruct(const Value& file) {
  WorkArea& area = WorkAreas::ForThread().used("DbCopyExtStruct");
  TablePlace place = LocateTable(FileArg(file, "DbCopyExtStruct"), ".dbf");
  // Replaces any unused table of that name; the new table is then opened exclusively for writing.
  CreateTableStore(place, {{"FIELD_NAME", 'C', 10, 0, 0},
                           {"FIELD_TYPE", 'C', 1, 0, 0},
                           {"FIELD_LEN", 'N', 3, 0, 0},
                           {"FIELD_DEC", 'N', 3, 0, 0}});
  std::unique_ptr<TableStore> out = OpenForCopy(place, true, false);
  std::string rec;
  for (const FieldInfo& f : area.table().fields()) {
    rec = out->blankRecord();
    int len = f.length, dec = f.decimals;
    // FIELD_LEN has three digits, so a longer character length is split into a low byte in
    // FIELD_LEN and a high byte in FIELD_DEC: length 1000 gives 232 and 3, since 3*256+232 = 1000.
    if (f.type == 'C' && len > 999) {
      dec = len / 256;
      len = len % 256;
    }
    out->encodeField(0, Value(f.name), &rec);
    out->encodeField(1, Value(std::string(1, f.type)), &rec);
    out->encodeField(2, Value(len), &rec);
    out->encodeField(3, Value(dec), &rec);
    out->appendRecord(rec);
  }
  out->commit();
}

void DbCreateFrom(const Value& file, const Value& driver, const Value& structFile,
                  const Value& newArea, const Value& alias) {
  std::string name = FileArg(file, "DbCreateFrom");
  TablePlace structPlace = LocateTable(FileArg(structFile, "DbCreateFrom"), ".dbf");
  const std::string& structPath = structPlace.path;
  std::vector<FieldInfo> fields;
  {
    std::unique_ptr<TableStore> in = OpenForCopy(structPlace, false, true);
    TableStore& t = *in;
    int iName = t.fieldIndex("FIELD_NAME"), iType = t.fieldIndex("FIELD_TYPE"),
        iLen = t.fieldIndex("FIELD_LEN"), iDec = t.fieldIndex("FIELD_DEC");
    if (iName < 0 || iType < 0 || iLen < 0 || iDec < 0)
      throw RuntimeError("keine Strukturtabelle: " + structPath,
                         "Felder FIELD_NAME, FIELD_TYPE, FIELD_LEN, FIELD_DEC erwartet");
    std::string rec;
    for (uint32_t n = 1; n <= t.recordCount(); ++n) {
      t.readRecord(n, &rec);
      // A record marked deleted ('*' in the flag byte) defines no field.
      if (rec[0] == '*') continue;
      FieldInfo f;
      f.name = Trimmed(t.decodeField(iName, rec, n).text());
      std::string type = Trimmed(t.decodeField(iType, rec, n).text());
      // An empty type becomes a blank, left to CreateTableStore's field checks.
      f.type = type.empty() ? ' ' : type[0];
      f.length = static_cast<int>(t.decodeField(iLen, rec, n).number());
      f.decimals = static_cast<int>(t.decodeField(iDec, rec, n).number());
      // Undoes DbCopyExtStruct's split and also accepts a lower-case 'c': FIELD_LEN 232 with
      // FIELD_DEC 3 gives length 1000 and decimals 0.
      if ((f.type == 'C' || f.type == 'c') && f.decimals > 0) {
        f.length += 256 * f.decimals;
        f.decimals = 0;
      }
      fields.push_back(f);
    }
  }
  CreateTableStore(LocateTable(name, ".dbf"), fields);
  // Unlike DbCreate, this always passes newArea on as a logical value, so the created table is
  // opened every time.
  DbUseArea(Value(IsTrue(newArea)), Value(), Value(name), alias);
}

void DbCreate(const Value& file, const Value& structure, const Value& driver, const Value& newArea,
              const Value& alias) {
  std::string name = FileArg(file, "DbCreate");
  if (!structure.isArray())
    throw RuntimeError("data type error", "DbCreate erwartet eine Struktur");
  std::vector<FieldInfo> fields;
  for (const Value& row : structure.array()) {
    // Each row needs at least name, type and length; decimals default to 0 when absent or not a
    // number.
    if (!row.isArray() || row.array().size() < 3)
      throw RuntimeError("ungültige Felddefinition", "DbCreate: {Name, Typ, Länge, Dezimalen}");
    const Array& r = row.array();
    FieldInfo f;
    if (!r[0].isText() || !r[1].isText() || r[1].text().empty() || !r[2].isNumber())
      throw RuntimeError("ungültige Felddefinition", "DbCreate: {Name, Typ, Länge, Dezimalen}");
    f.name = Trimmed(r[0].text());
    // Only the first character of the type text counts, so "Char" gives 'C'.
    f.type = r[1].text()[0];
    f.length = static_cast<int>(r[2].number());
    f.decimals = r.size() > 3 && r[3].isNumber() ? static_cast<int>(r[3].number()) : 0;
    fields.push_back(f);
  }
  CreateTableStore(LocateTable(name, ".dbf"), fields);
  OpenCreated(name, newArea, alias);
}

void _DbExport(const Value& file, const Value& fieldList, const Value& rest, const Value& forBlock,
               const Value& whileBlock, const Value& next, const Value& record,
               const Value& driver) {
  WorkArea& area = WorkAreas::ForThread().used("_DbExport");
  // Flushing first puts pending changes of the current record into the store before it is read.
  area.flush();
  TablePlace place = LocateTable(FileArg(file, "_DbExport"), ".dbf");
  const std::string& path = place.path;
  const std::vector<FieldInfo>& source = area.table().fields();
  std::vector<int> pick;
  if (fieldList.isArray() && !fieldList.array().empty()) {
    for (const Value& v : fieldList.array()) {
      if (!v.isText()) continue;
      int i = area.table().fieldIndex(Trimmed(v.text()));
      if (i < 0) throw RuntimeError("Feld existiert nicht", v.text());
      // Non-text entries are skipped and unknown names are an error. A repeated name keeps only
      // its first position.
      if (std::find(pick.begin(), pick.end(), i) == pick.end()) pick.push_back(i);
    }
  } else {
    for (size_t i = 0; i < source.size(); ++i) pick.push_back(static_cast<int>(i));
  }
  std::vector<FieldInfo> fields;
  for (int i : pick) fields.push_back(source[static_cast<size_t>(i)]);
  // allFields holds only when pick is exactly 0..n-1 in order; a reordered field list takes the
  // record-by-record path.
  bool allFields = pick.size() == source.size();
  for (size_t i = 0; allFields && i < pick.size(); ++i) allFields = pick[i] == static_cast<int>(i);
  const bool scoped = IsTrue(rest) || forBlock.isBlock() || whileBlock.isBlock() ||
                      next.isNumber() || record.isNumber();
  // Copying onto the table being read would replace it, so the same path on the same connection is
  // refused.
  if (path == area.table().path() && place.connection == area.table().connection())
    throw RuntimeError("Tabelle kann nicht auf sich selbst kopiert werden", path);
  // The texts go across as their bytes: a file keeps the source's code page.
  const DbfTable* sourceFile = area.table().dbfFile();
  CreateTableStore(place, fields, sourceFile != nullptr ? sourceFile->header().language : 0x03);
  std::unique_ptr<TableStore> opened = OpenForCopy(place, true, false);
  TableStore& out = *opened;

  // The block copy needs no active order, visible deleted records, no memo (memo contents may be
  // store-private references) and files on both sides.
  if (allFields && !scoped && area.ordNumber() == 0 && !Settings().deletedHidden &&
      !area.table().hasMemo() && area.table().dbfFile() != nullptr &&
      out.dbfFile() != nullptr) {
    // The whole table in natural order between files: records go across as
    // they are, in blocks.
    DbfTable& in = *area.table().dbfFile();
    uint32_t count = area.lastRec();
    const uint32_t len = in.recordLength();
    // Reads about 1 MiB per block, at least one record. With a record length of 100 that is 10485
    // records, so 25000 records go in blocks of 10485, 10485 and 4030.
    const uint32_t per = std::max<uint32_t>(1, (1u << 20) / len);
    std::string block;
    for (uint32_t first = 1; first <= count; first += per) {
      uint32_t n = std::min(per, count - first + 1);
      in.readRecords(first, n, &block);
      out.dbfFile()->appendRecords(block, n);
    }
    out.commit();
    return;
  }

  QuietPosition keep(area);
  // RECORD copies just that record, REST or NEXT start at the current record, and otherwise the
  // copy starts at the top.
  if (record.isNumber()) {
    area.goTo(static_cast<uint32_t>(record.number()));
  } else if (!IsTrue(rest) && !next.isNumber()) {
    area.goTop();
  }
  // -1 means no limit; NEXT 0 copies nothing.
  long left = next.isNumber() ? static_cast<long>(next.number()) : -1;
  std::string rec;
  while (!area.eof() && left != 0) {
    // WHILE ends the scan at the first false result, while FOR only skips the record.
    if (whileBlock.isBlock() && !IsTrue(whileBlock.eval())) break;
    if (!forBlock.isBlock() || IsTrue(forBlock.eval())) {
      rec = out.blankRecord();
      // The deletion mark travels with the record.
      rec[0] = area.deleted() ? '*' : ' ';
      for (size_t i = 0; i < pick.size(); ++i)
        out.encodeField(static_cast<int>(i), area.fieldGet(pick[i]), &rec);
      out.appendRecord(rec);
    }
    if (record.isNumber()) break;
    if (left > 0) --left;
    area.skip(1);
  }
  out.commit();
}

void DbImport(const Value& file) {
  WorkArea& area = WorkAreas::ForThread().used("DbImport");
  std::unique_ptr<TableStore> opened =
      OpenForCopy(LocateTable(FileArg(file, "DbImport"), ".dbf"), false, true);
  TableStore& in = *opened;
  // Fields are matched by name; fields found on only one side are ignored.
  std::vector<std::pair<int, int>> map;  // source field -> target field
  for (size_t i = 0; i < in.fields().size(); ++i) {
    int j = area.table().fieldIndex(in.fields()[i].name);
    if (j >= 0) map.emplace_back(static_cast<int>(i), j);
  }
  QuietPosition keep(area);
  std::string rec;
  const uint32_t count = in.recordCount();
  for (uint32_t n = 1; n <= count; ++n) {
    in.readRecord(n, &rec);
    bool deleted = rec[0] == '*';
    // Deleted records are dropped when deleted records are hidden; otherwise they are appended and
    // then deleted again.
    if (deleted && Settings().deletedHidden) continue;
    if (!area.append(true))
      throw RuntimeError("Anhängen nicht möglich, Tabelle gesperrt", area.alias());
    for (auto [from, to] : map) {
      Value v =
          Convert(in.decodeField(from, rec, n), area.table().fields()[static_cast<size_t>(to)].type);
      if (!v.isNil()) area.fieldPut(to, v);
    }
    if (deleted) area.deleteRecord();
  }
  // Writes the changes of the last appended record.
  area.flush();
}

int FErase(const Value& file) {
  if (!file.isText()) return -1;
  // No default extension, so the name is used exactly as given.
  TablePlace place = LocateTable(file.text(), "");
  std::optional<bool> erased = EraseTableStore(place);
  // A name on a database drive that is no table there is a file in the
  // drive's folder (a text file beside the tables, say).
  if (!erased && place.inDatabase()) erased = EraseTableStore({{}, HostPath(file.text())});
  // Returns 0 when something was removed, -1 when nothing was there or it could not be removed.
  return erased.value_or(false) ? 0 : -1;
}

void RegisterStructureRoutines() {
  // Missing trailing arguments are passed as nil.
  auto arg = [](const Args& a, size_t i) { return i < a.size() ? a[i] : Value(); };
  RegisterRoutine("DbCopyExtStruct", [arg](const Args& a) {
    DbCopyExtStruct(arg(a, 0));
    return Value();
  });
  RegisterRoutine("DbCreateFrom", [arg](const Args& a) {
    DbCreateFrom(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    return Value();
  });
  RegisterRoutine("DbCreate", [arg](const Args& a) {
    DbCreate(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4));
    return Value();
  });
  RegisterRoutine("_DbExport", [arg](const Args& a) {
    _DbExport(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5), arg(a, 6),
              arg(a, 7));
    return Value();
  });
  RegisterRoutine("DbImport", [arg](const Args& a) {
    DbImport(arg(a, 0));
    return Value();
  });
  RegisterRoutine("FErase", [arg](const Args& a) { return Value(FErase(arg(a, 0))); });
}

}  // namespace kalvento::rt::db
