/*
 * Implements the info, list, seek, index and check commands over DBF tables and NTX indexes. A
 * table that LocateTable places in a database goes through the work-area functions (DatabaseInfo,
 * DatabaseCheck). A host file is opened directly as DbfTable and NtxFile. List, Seek and Index
 * always work through the calling thread's current work area. Both check paths share Faults, which
 * prints the first lines and counts all of them, and the templates KeyFitsTable and CheckKeys,
 * which compare each record's present key with the index entries.
 */
#include "apps/kalvento-dbf/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unordered_set>

#include "apps/kalvento-dbf/csv_output.h"
#include "apps/kalvento-dbf/user_text.h"
#include "runtime/code_page.h"
#include "runtime/db/dbf_table.h"
#include "runtime/db/expr/expression.h"
#include "runtime/db/journal.h"
#include "runtime/db/ntx/ntx_file.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/db/work_areas.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"

namespace kalvento::dbf {
namespace {

using rt::RuntimeError;
using rt::Value;
namespace db = rt::db;

// Faults prints only this many lines; any further faults are counted, and summary() reports how
// many went unshown.
constexpr size_t kMaxFaultLines = 20;

// The fifth argument true asks for a shared open in the current work area. NetErr after the open
// turns another user's exclusive hold into an error that ends the command.
void OpenShared(const std::string& table) {
  db::DbUseArea(Value(), Value(), Value(table), Value(), Value(true));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird exklusiv von einem anderen Benutzer verwendet", table);
}

// FieldName is 1-based. The optional DELETED column comes last, so it lines up with the last
// column of RecordRow.
std::vector<std::string> HeaderRow(bool withDeleted) {
  std::vector<std::string> row;
  for (int i = 1; i <= db::FCount(); ++i) row.push_back(db::FieldName(i));
  if (withDeleted) row.push_back("DELETED");
  return row;
}

// The current record's fields as CSV texts: UTF-8, or the table's bytes
// as they are when `raw`.
std::vector<std::string> RecordRow(bool withDeleted, bool raw) {
  std::vector<std::string> row;
  db::WorkArea& area = db::WorkAreas::ForThread().used("list");
  const rt::CodePage page = TableCodePage(area.table());
  std::string stored;
  // The record's stored bytes are read as well, because CsvText takes number fields from their
  // stored digits rather than from the decoded value.
  area.table().readRecord(area.recNo(), &stored);
  for (int i = 1; i <= db::FCount(); ++i) {
    // fields() is 0-based while FieldGet is 1-based, hence i - 1. The field's offset and length
    // cut its bytes out of the record image.
    const db::FieldInfo& f = area.table().fields()[static_cast<size_t>(i - 1)];
    // FieldGet also refuses a damaged field before its bytes are shown.
    std::string text = CsvText(db::FieldGet(i), f,
                               std::string_view(stored).substr(static_cast<size_t>(f.offset),
                                                               static_cast<size_t>(f.length)));
    // Unless raw, the text is converted from the table's code page to UTF-8 for output.
    row.push_back(raw ? std::move(text) : ToUser(text, page));
  }
  // A deleted record gets "*" and a live one an empty cell.
  if (withDeleted) row.push_back(db::Deleted() ? "*" : "");
  return row;
}

// A record of a table read straight from the file, for key checks.
// A record image of a table (DbfTable or TableStore) as the key evaluator reads it.
template <class Table>
class RawRecord : public db::RecordSource {
 public:
  // Only references are kept: the table and the record image must outlive this object. In
  // CheckKeys it lives for one loop pass over the reused buffer.
  RawRecord(const Table& t, const std::string& rec, uint32_t n) : t_(t), rec_(rec), n_(n) {}
  int fieldIndex(std::string_view name) const override { return t_.fieldIndex(name); }
  // The record number goes along to decodeField with the image.
  Value fieldValue(int i) const override { return t_.decodeField(i, rec_, n_); }
  char fieldType(int i) const override { return t_.fields()[static_cast<size_t>(i)].type; }
  int fieldLength(int i) const override { return t_.fields()[static_cast<size_t>(i)].length; }
  int fieldDecimals(int i) const override { return t_.fields()[static_cast<size_t>(i)].decimals; }
  uint32_t recNo() const override { return n_; }
  // The deletion mark is the image's first byte.
  bool deleted() const override { return rec_[0] == '*'; }

 private:
  const Table& t_;
  const std::string& rec_;
  uint32_t n_;
};

class Faults {
 public:
  explicit Faults(std::ostream& err) : err_(err) {}
  // A fault may quote a table's bytes: shown as UTF-8 all the same.
  void add(const std::string& line) {
    // The post-increment compares the count before this fault, so faults 0 to 19 are printed and
    // every fault is counted.
    if (count_++ < kMaxFaultLines) err_ << rt::AsUtf8(line) << '\n';
  }
  size_t count() const { return count_; }
  void summary() {
    if (count_ > kMaxFaultLines) err_ << "... " << (count_ - kMaxFaultLines) << " weitere Fehler\n";
  }

 private:
  std::ostream& err_;
  size_t count_ = 0;
};

// The index's key expression parses and names only fields of the table:
// otherwise no seek in it can find anything. False (with the fault) if not.
template <class Table>
bool KeyFitsTable(const Table& t, const std::string& key, const std::string& ntxPath,
                  Faults& faults) {
  std::vector<std::string> names;
  try {
    // A key that does not parse is one fault, carrying the parser's message.
    names = db::Expression::Parse(key).fieldNames();
  } catch (const RuntimeError& e) {
    faults.add(ntxPath + ": Schlüssel " + key + ": " + e.what());
    return false;
  }
  bool fits = true;
  // Every unknown field is reported, not just the first, before false is returned.
  for (const std::string& name : names) {
    if (t.fieldIndex(name) >= 0) continue;
    faults.add(ntxPath + ": Schlüssel " + key + ": Feld " + name + " gibt es in der Tabelle nicht");
    fits = false;
  }
  return fits;
}

// Every entry of the index stands under its record's present key and names a
// record of the table, and every record is found under its key: by its own
// entry, or in a unique index by the entry of another record with that key.
// Table and Index: DbfTable and NtxFile, or TableStore and TableOrder.
template <class Table, class Index>
void CheckKeys(Table& t, Index& ntx, const std::string& ntxPath, Faults& faults) {
  // Keys are compared as encoded strings, the way the index stores them, so one string comparison
  // decides each record.
  const uint32_t count = t.recordCount();
  db::Expression expression = db::Expression::Parse(ntx.expression());
  // Indexed by record number 1..count; slot 0 stays unused.
  std::vector<std::string> keys(static_cast<size_t>(count) + 1);  // empty: not known
  db::KeySpec spec;
  bool specSet = false;
  std::string rec;
  for (uint32_t n = 1; n <= count; ++n) {
    try {
      t.readRecord(n, &rec);
      RawRecord<Table> record(t, rec, n);
      rt::Value v = expression.Evaluate(record);
      // The key spec comes from the first record whose key evaluates. Its type letter is combined
      // with the index header's size and decimals. setKeyType gives the index the same type
      // letter.
      if (!specSet) {
        spec = db::KeySpec{v.typeLetter(), ntx.keySize(), ntx.keyDecimals()};
        ntx.setKeyType(spec.type);
        specSet = true;
      }
      keys[n] = db::EncodeKey(v, spec);
    } catch (const RuntimeError&) {
      // A damaged record is named by the record check; its key cannot be known.
    }
  }
  // The key of the index entry naming record n. If several entries name the same record, the last
  // one read wins.
  std::vector<std::string> listedUnder(static_cast<size_t>(count) + 1);
  // Filled only for unique indexes, whose entries can stand for other records with an equal key.
  std::unordered_set<std::string> present;
  for (ntx.first(); !ntx.eof(); ntx.next()) {
    uint32_t n = ntx.recNo();
    // An entry naming a record beyond the table is a fault and is skipped, since it has no slot in
    // the vectors.
    if (n > count) {
      faults.add(ntxPath + ": Satz " + std::to_string(n) + " hinter dem letzten Satz " +
                 std::to_string(count));
      continue;
    }
    listedUnder[n] = ntx.key();
    if (ntx.unique()) present.insert(ntx.key());
  }
  for (uint32_t n = 1; n <= count; ++n) {
    // Records whose key could not be computed are left to the record check.
    if (keys[n].empty()) continue;
    // Example: in a unique index, records 3 and 7 both have key K and only record 3 has an entry.
    // Record 7 then counts as found through present. In a non-unique index it would be missing.
    bool found = listedUnder[n].empty() ? ntx.unique() && present.count(keys[n]) > 0
                                        : listedUnder[n] == keys[n];
    if (!found)
      faults.add(ntxPath + ": Satz " + std::to_string(n) + " fehlt unter seinem Schlüssel");
  }
}

// info and check of a table in the database: what the store tells.
int DatabaseInfo(const std::string& table, std::ostream& out) {
  // A table in the database is reachable only through a work area, so its facts come from the
  // store behind it.
  OpenShared(table);
  db::TableStore& t = db::WorkAreas::ForThread().used("info").table();
  out << "Tabelle:      " << t.path() << " (Datenbank)\n"
      << "Sätze:        " << db::LastRec() << '\n'
      << "Satzlänge:    " << t.recordLength() << '\n'
      << "Felder:       " << t.fields().size() << '\n';
  for (size_t i = 0; i < t.fields().size(); ++i) {
    const db::FieldInfo& f = t.fields()[i];
    // snprintf cuts a line longer than the buffer rather than overflowing it.
    char line[96];
    std::snprintf(line, sizeof line, "%4zu  %-10s %c %5d %2d\n", i + 1, f.name.c_str(), f.type,
                  f.length, f.decimals);
    out << line;
  }
  return 0;
}

int DatabaseCheck(const std::string& table, const std::vector<std::string>& indexes,
                  std::ostream& out, std::ostream& err) {
  Faults faults(err);
  OpenShared(table);
  db::WorkArea& area = db::WorkAreas::ForThread().used("check");
  db::TableStore& t = area.table();
  // The count comes from the open area, i.e. from the store.
  const uint32_t count = area.lastRec();
  std::string rec;
  for (uint32_t n = 1; n <= count; ++n) {
    try {
      t.readRecord(n, &rec);
      // Every field is decoded so that a damaged one raises. The first error in a record ends the
      // check of that record's remaining fields.
      for (size_t i = 0; i < t.fields().size(); ++i) t.decodeField(static_cast<int>(i), rec, n);
    } catch (const RuntimeError& e) {
      faults.add(e.what());
    }
  }
  // Deleted records stay visible in the order, so the entry count below includes them.
  db::SetDeleted(Value(false));
  for (const std::string& name : indexes) {
    try {
      db::OrdListAdd(Value(name));
      // OrdListAdd appends the order; focus and the TableOrder are taken from the last one, number
      // OrdCount.
      db::OrdSetFocus(Value(db::OrdCount()));
      db::TableOrder& order = *area.order(db::OrdCount()).file;
      // An index whose key names no table field is neither walked nor key-checked.
      if (!KeyFitsTable(t, order.expression(), order.path(), faults)) continue;
      uint64_t entries = 0;
      // Counts the entries by walking the focused order from top to end.
      for (db::DbGoTop(); !db::Eof(); db::DbSkip()) ++entries;
      CheckKeys(t, order, order.path(), faults);
      out << order.path() << ": " << Counted(entries, "Eintrag", "Einträge") << ", Schlüssel "
          << order.expression() << '\n';
    } catch (const RuntimeError& e) {
      // A fault in one index is recorded, and the next index is still checked.
      faults.add(name + ": " + e.what());
    }
  }
  faults.summary();
  // Any fault makes the status 1, after the summary line.
  if (faults.count() > 0) {
    err << t.path() << ": " << faults.count() << " Fehler gefunden\n";
    return 1;
  }
  out << t.path() << ": in Ordnung, " << Counted(count, "Satz", "Sätze") << '\n';
  return 0;
}

bool EndsWithNtx(const std::string& path) {
  // Compares the last four characters upper-cased, so "a.ntx" and "A.NTX" both match.
  return path.size() >= 4 && rt::Upper(path.substr(path.size() - 4)) == ".NTX";
}

// info on an index file: what its header says it indexes.
void IndexInfo(const std::string& path, std::ostream& out) {
  db::NtxOpenMode mode;
  mode.readOnly = true;
  // Opened read-only: info never writes to the index.
  std::unique_ptr<db::NtxFile> ntx = db::NtxFile::Open(path, mode);
  out << "Datei:        " << path << '\n'
      << "Art:          Indexdatei (NTX), keine Tabelle\n"
      << "Schlüssel:    " << rt::AsUtf8(ntx->expression()) << '\n';
  // The condition line is shown only when the header holds one.
  if (!ntx->condition().empty()) out << "Bedingung:    " << rt::AsUtf8(ntx->condition()) << '\n';
  out << "Schlüssellänge: " << ntx->keySize() << '\n'
      << "Eindeutig:    " << (ntx->unique() ? "ja" : "nein") << '\n'
      << "Absteigend:   " << (ntx->descending() ? "ja" : "nein") << '\n';
}

}  // namespace

int Info(const std::string& table, std::ostream& out) {
  // Tables placed in a database go to DatabaseInfo; everything else is read from the host file.
  if (db::LocateTable(table, ".dbf").inDatabase()) return DatabaseInfo(table, out);
  std::string path = db::TableHostPath(table, ".dbf");
  // A name ending in .NTX is shown as an index without trying to open it as a table.
  if (EndsWithNtx(path)) {
    IndexInfo(path, out);
    return 0;
  }
  // On a table error the file is tried as an index. Its output goes to a separate stream, so a
  // failed attempt writes nothing to out. A successful one prints it and yields an empty
  // OpenResult.
  db::DbfTable::OpenResult opened = [&] {
    try {
      return db::DbfTable::Open(path, false, true);
    } catch (const RuntimeError& tableFault) {
      // An index file under another name: say what it is rather than that
      // it is a damaged table.
      std::ostringstream index;
      try {
        IndexInfo(path, index);
      } catch (const RuntimeError&) {
        // If the file is not an index either, the table's error is rethrown and reaches main.
        throw tableFault;  // neither: the table's fault is the one to tell
      }
      out << index.str();
      return db::DbfTable::OpenResult{};
    }
  }();
  // Neither a table nor busy means the index info was already printed.
  if (!opened.table && !opened.busy) return 0;
  if (opened.busy)
    throw RuntimeError("Tabelle wird exklusiv von einem anderen Benutzer verwendet", path);
  const db::DbfTable& t = *opened.table;
  const db::DbfHeader& h = t.header();
  // st is zero-initialised; if stat fails, the file size shows as 0.
  struct stat st {};
  ::stat(path.c_str(), &st);
  char version[8];
  // The version byte is shown as two hex digits, e.g. 3 becomes "0x03".
  std::snprintf(version, sizeof version, "0x%02X", h.version);
  out << "Datei:        " << path << '\n'
      << "Version:      " << version << (h.hasMemo() ? " (mit Memodatei)" : "") << '\n'
      << "Geändert:     " << h.year << '-' << (h.month < 10 ? "0" : "") << h.month << '-'
      << (h.day < 10 ? "0" : "") << h.day << '\n'
      << "Sätze:        " << h.recordCount << '\n'
      << "Kopflänge:    " << h.headerLength << '\n'
      << "Satzlänge:    " << h.recordLength << '\n'
      << "Dateigröße:   " << st.st_size << '\n'
      << "Felder:       " << h.fields.size() << '\n';
  for (size_t i = 0; i < h.fields.size(); ++i) {
    const db::FieldInfo& f = h.fields[i];
    char line[96];
    std::snprintf(line, sizeof line, "%4zu  %-10s %c %5d %2d  (Position %d)\n", i + 1,
                  f.name.c_str(), f.type, f.length, f.decimals, f.offset);
    out << line;
  }
  return 0;
}

int List(const std::string& table, const std::string& index, bool withDeleted, bool raw,
         std::ostream& out) {
  OpenShared(table);
  // Without --index the records come in natural order; with one, in that index's order.
  if (!index.empty()) db::OrdListAdd(Value(index));
  // Deleted records are skipped unless --deleted was given.
  db::SetDeleted(Value(!withDeleted));
  WriteCsvLine(out, HeaderRow(withDeleted));
  for (db::DbGoTop(); !db::Eof(); db::DbSkip()) WriteCsvLine(out, RecordRow(withDeleted, raw));
  return 0;
}

int Seek(const std::string& table, const std::string& index, const std::string& key, bool raw,
         std::ostream& out, std::ostream& err) {
  OpenShared(table);
  // The area has just been opened, so this index becomes order 1, which the switch reads.
  db::OrdListAdd(Value(index));
  db::WorkArea& area = db::WorkAreas::ForThread().used("seek");
  Value search;
  // The key text is converted to the order's key type. For N the whole text must parse: "12.5" is
  // accepted, "12a" and "" are not. L counts T, t, Y and y as true and anything else as false.
  // Other types are converted from UTF-8 to the table's code page.
  switch (area.order(1).spec.type) {
    case 'N': {
      char* end = nullptr;
      double v = std::strtod(key.c_str(), &end);
      if (key.empty() || *end != '\0') throw RuntimeError("Schlüssel ist keine Zahl", key);
      search = Value(v);
      break;
    }
    case 'D': {
      std::optional<rt::Date> d = UserDate(key);
      if (!d) throw RuntimeError("Schlüssel ist kein Datum (TT.MM.JJJJ, JJJJMMTT oder JJJJ-MM-TT)",
                                 key);
      search = Value(*d);
      break;
    }
    case 'L':
      search = Value(key == "T" || key == "t" || key == "Y" || key == "y");
      break;
    default:
      search = Value(ToTable(key, TableCodePage(area.table()), "Schlüssel"));
  }
  // A miss writes nothing to out, names the key on err and returns status 1.
  if (!db::DbSeek(search)) {
    err << "nicht gefunden: " << key << '\n';
    return 1;
  }
  WriteCsvLine(out, HeaderRow(false));
  WriteCsvLine(out, RecordRow(false, raw));
  return 0;
}

int Index(const std::string& table, const std::string& index, const std::string& expression,
          bool unique, std::ostream& out) {
  // The false argument asks for an exclusive open, so any other user of the table makes NetErr
  // true.
  db::DbUseArea(Value(), Value(), Value(table), Value(), Value(false));
  if (db::NetErr()) throw RuntimeError("Tabelle wird von einem anderen Benutzer verwendet", table);
  db::OrdCreate(Value(index), Value(), Value(expression), Value(), Value(unique));
  // The commit comes before the report, so the count printed is of a written index.
  db::DbCommit();
  out << "Index " << db::LocateTable(index, ".ntx").path << " angelegt: " << expression
      << (unique ? " (eindeutig)" : "") << ", "
      << Counted(static_cast<uint64_t>(db::LastRec()), "Satz", "Sätze") << '\n';
  return 0;
}

int Check(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
          std::ostream& err) {
  if (db::LocateTable(table, ".dbf").inDatabase()) return DatabaseCheck(table, indexes, out, err);
  Faults faults(err);
  std::string path = db::TableHostPath(table, ".dbf");
  // Opening plays back what a writer killed in an operation left; say so.
  const std::string journalPath = db::TableJournal::PathFor(path);
  const db::TableJournal::Report journal = db::TableJournal::Inspect(path);
  switch (journal.state) {
    case db::TableJournal::State::kAbandoned:
      out << "Hinweis: " << journalPath
          << ": Journal eines abgebrochenen Schreibvorgangs (ein Programm wurde beim Schreiben "
             "beendet); zurückgespielt, die Tabelle ist wie vor diesem Vorgang\n";
      break;
    case db::TableJournal::State::kLive:
      out << "Hinweis: " << journalPath
          << ": ein anderes Programm schreibt gerade in die Tabelle\n";
      break;
    case db::TableJournal::State::kChanged:
      out << "Hinweis: " << journalPath
          << ": Journal eines abgebrochenen Schreibvorgangs, doch die Tabelle wurde seither von "
             "einem anderen Programm geändert (" << journal.detail
          << "); nichts zurückgespielt, das Journal wird beiseitegelegt\n";
      break;
    case db::TableJournal::State::kRefused:
      // Opening refuses it too; nothing is written.
      faults.add(journalPath + ": " + journal.detail);
      // A refused journal ends the check at once with status 1; the table is never opened.
      err << journalPath << ": stammt nicht von einem Schreibvorgang dieser Tabelle; "
          << "nichts wurde zurückgespielt. Wenn niemand die Tabelle benutzt: die Datei "
             "prüfen, löschen und check wiederholen\n";
      faults.summary();
      err << path << ": " << faults.count() << " Fehler gefunden\n";
      return 1;
    default:
      break;
  }
  std::unique_ptr<db::DbfTable> t;
  try {
    // Here an open error is printed and returned as status 1, rather than thrown to main as status
    // 2.
    db::DbfTable::OpenResult opened = db::DbfTable::Open(path, false, true);
    if (opened.busy)
      throw RuntimeError("Tabelle wird exklusiv von einem anderen Benutzer verwendet", path);
    t = std::move(opened.table);
  } catch (const RuntimeError& e) {
    err << e.what() << '\n';
    return 1;
  }
  const db::DbfHeader& h = t->header();
  struct stat st {};
  ::stat(path.c_str(), &st);
  // Example: header 226 and 10 records of 100 bytes give 1226. A size of 1227 is accepted
  // silently. 1327 leaves 101 extra bytes, at least one record length, and gets the
  // interrupted-append note.
  uint64_t expected = h.headerLength + static_cast<uint64_t>(h.recordCount) * h.recordLength;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > expected + 1) {
    uint64_t extra = size - expected;
    out << "Hinweis: " << extra << " Bytes nach dem letzten gezählten Satz"
        << (extra >= h.recordLength ? " (ein abgebrochenes Anhängen)" : "") << '\n';
  }
  std::string rec;
  for (uint32_t n = 1; n <= h.recordCount; ++n) {
    try {
      // A record that cannot be read is one fault; its fields are not decoded.
      t->readRecord(n, &rec);
    } catch (const RuntimeError& e) {
      faults.add(e.what());  // names the record (a deletion mark that is none, ...)
      continue;
    }
    // Each field on its own: the error names table, record and field.
    for (size_t i = 0; i < h.fields.size(); ++i) {
      try {
        t->decodeField(static_cast<int>(i), rec, n);
      } catch (const RuntimeError& e) {
        faults.add(e.what());
      }
    }
  }
  for (const std::string& name : indexes) {
    std::string ntxPath = db::TableHostPath(name, ".ntx");
    try {
      db::NtxOpenMode mode;
      mode.readOnly = true;
      auto ntx = db::NtxFile::Open(ntxPath, mode);
      // An index whose key does not fit the table gets no structure or key check.
      if (!KeyFitsTable(*t, ntx->expression(), ntxPath, faults)) continue;
      // The structure check learns the record count. Its faults are prefixed with the index path,
      // and a failure with no reason gets a generic fault.
      db::NtxCheckResult result = ntx->check(h.recordCount);
      for (const std::string& f : result.faults) faults.add(ntxPath + ": " + f);
      if (!result.ok && result.faults.empty()) faults.add(ntxPath + ": fehlerhaft");
      // Keys are compared only in a structurally sound index.
      if (result.ok) {
        CheckKeys(*t, *ntx, ntxPath, faults);
        out << ntxPath << ": " << Counted(result.entries, "Eintrag", "Einträge") << ", Schlüssel "
            << ntx->expression() << '\n';
      }
    } catch (const RuntimeError& e) {
      faults.add(ntxPath + ": " + e.what());
    }
  }
  // A journal that could not be played back (the table was changed by
  // another program after an interrupted write): the indexes may lack or
  // misplace that write's entries.
  const std::string aside = db::TableJournal::AsidePathFor(path);
  // An aside journal means indexes may be out of step, so it is a fault with the advice to
  // reindex.
  if (::access(aside.c_str(), F_OK) == 0)
    faults.add(path + ": nach einem abgebrochenen Schreibvorgang von einem anderen Programm "
                      "geändert (Journal beiseitegelegt: " + aside +
               "); die Indexe mit kalvento-dbf reindex neu aufbauen");
  faults.summary();
  // Any fault gives status 1; otherwise the record count is reported with status 0.
  if (faults.count() > 0) {
    err << path << ": " << faults.count() << " Fehler gefunden\n";
    return 1;
  }
  out << path << ": in Ordnung, " << Counted(h.recordCount, "Satz", "Sätze") << '\n';
  return 0;
}

}  // namespace kalvento::dbf
