// create and append: setting up a data directory from a script.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "apps/kalvento-dbf/maintenance.h"
#include "apps/kalvento-dbf/user_text.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/db/dbf_table.h"
#include "runtime/db/expr/expression.h"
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

// getline yields no part after a trailing separator, so one is added: "N:C:" gives "N", "C" and
// "", and the empty length is then refused instead of the spec reading as "N:C". Empty text gives
// no parts; "a,,b" keeps its empty middle part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// Accepts one to five ASCII digits only, so atoi stays far below int overflow (at most 99999) and
// a sign, blank or empty text is refused; on refusal *out is left as it was.
bool WholeNumber(const std::string& text, int* out) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *out = std::atoi(text.c_str());
  return true;
}

// Needs two to four parts and a one-character type: "PREIS:N:8:2" gives length 8 and 2 decimals,
// "GEBURT:D" may omit the length, "NAME:C" is refused. The optional-length test upper-cases the
// type, while f.type keeps the letter as given.
db::FieldInfo ParseFieldSpec(const std::string& spec) {
  std::vector<std::string> parts = Split(spec, ':');
  db::FieldInfo f;
  bool ok = parts.size() >= 2 && parts.size() <= 4 && parts[1].size() == 1;
  if (ok) {
    f.name = parts[0];
    f.type = parts[1][0];
    char type = rt::Upper(parts[1])[0];
    bool lengthOptional = type == 'L' || type == 'D' || type == 'M';
    if (parts.size() >= 3) {
      ok = WholeNumber(parts[2], &f.length);
    } else {
      ok = lengthOptional;
    }
    if (ok && parts.size() == 4) ok = WholeNumber(parts[3], &f.decimals);
  }
  if (!ok)
    throw RuntimeError("Feldangabe unverständlich (NAME:TYP:LÄNGE[:DEZIMALEN] erwartet)",
                       "\"" + spec + "\"");
  db::NormalizeFieldDefinition(&f);
  return f;
}

// A value for a field from its text on the command line; `text` is in the
// table's code page already, `typed` as the user wrote it (for messages).
Value FieldValue(const db::FieldInfo& field, const std::string& text, const std::string& typed) {
  // Declared to return Value only so each case can write "return refuse(...)"; it always throws,
  // quoting the value as typed rather than as converted.
  auto refuse = [&](const char* expected) -> Value {
    throw RuntimeError(std::string("Wert für Feld ") + field.name + " ist " + expected,
                       "\"" + typed + "\"");
  };
  switch (field.type) {
    case 'C':
      // The limit applies to the converted bytes in the table's code page, not to the UTF-8 input.
      if (text.size() > static_cast<size_t>(field.length))
        throw RuntimeError("Text zu lang für Feld " + field.name,
                           "höchstens " + Counted(static_cast<uint64_t>(field.length), "Zeichen",
                                                   "Zeichen"));
      return Value(text);
    case 'M':
      return Value(text);
    case 'N':
    case 'F': {
      std::string number = text;
      // A decimal comma becomes a point, so "12,50" reads as 12.5. Empty text is refused
      // explicitly because strtod would leave end on the terminator; anything after the number, as
      // in "12a", is refused too.
      for (char& c : number) {
        if (c == ',') c = '.';
      }
      char* end = nullptr;
      double v = std::strtod(number.c_str(), &end);
      if (number.empty() || *end != '\0') return refuse("keine Zahl");
      return Value(v);
    }
    case 'D': {
      if (text.empty()) return Value(rt::Date());
      std::optional<rt::Date> d = UserDate(text);
      if (!d) return refuse("kein Datum (TT.MM.JJJJ, JJJJMMTT oder JJJJ-MM-TT)");
      return Value(*d);
    }
    case 'L': {
      std::string t = rt::Upper(text);
      if (t == "T" || t == "J" || t == "Y") return Value(true);
      if (t == "F" || t == "N") return Value(false);
      return refuse("kein logischer Wert (T/F, J/N, Y/N)");
    }
    default:
      return refuse("nicht schreibbar");
  }
}

// Tries `attempt` every half second for five seconds while another user
// holds the append lock (or the whole file).
template <class Attempt>
bool WithRetry(Attempt attempt) {
  // Eleven attempts with a pause before each but the first; false after the last leaves the caller
  // to raise its locked error.
  for (int n = 0; n <= 10; ++n) {
    if (n > 0) rt::Sleep(50);
    if (attempt()) return true;
  }
  return false;
}

// The record about to be appended, as an index key sees it: the fields of
// its image, the memo texts as given.
class NewRecord : public db::RecordSource {
 public:
  // Holds references only: the table, the image and the values must outlive the object, as
  // Append's locals do.
  NewRecord(const db::TableStore& t, const std::string& image,
            const std::vector<std::pair<int, Value>>& values)
      : t_(t), image_(image), values_(values) {}
  int fieldIndex(std::string_view name) const override { return t_.fieldIndex(name); }
  // Values carry 1-based field positions, hence i + 1; an unassigned memo reads as empty text, and
  // other fields are decoded from the image with record number 0.
  Value fieldValue(int i) const override {
    if (fieldType(i) == 'M') {
      for (const auto& [position, value] : values_) {
        if (position == i + 1) return value;
      }
      return Value(std::string());
    }
    return t_.decodeField(i, image_, 0);
  }
  char fieldType(int i) const override { return t_.fields()[static_cast<size_t>(i)].type; }
  int fieldLength(int i) const override { return t_.fields()[static_cast<size_t>(i)].length; }
  int fieldDecimals(int i) const override { return t_.fields()[static_cast<size_t>(i)].decimals; }
  uint32_t recNo() const override { return 0; }
  bool deleted() const override { return false; }

 private:
  const db::TableStore& t_;
  const std::string& image_;
  const std::vector<std::pair<int, Value>>& values_;
};

// A condition that yields anything but a logical counts as false, so that order is skipped.
bool IsTrue(const Value& v) { return v.isLogical() && v.logical(); }

// A unique order that already holds the new record's key refuses it.
void RefuseDuplicateKeys(db::WorkArea& area, const NewRecord& record) {
  // Non-unique orders are skipped, and a conditional unique order too when the new record fails
  // its condition, since the record would not enter it. Each remaining key is sought with soft
  // seek off; a hit throws before anything is appended, naming the existing record.
  for (int i = 1; i <= area.ordCount(); ++i) {
    const db::IndexOrder& order = area.order(i);
    if (!order.file->unique()) continue;
    const std::string& condition = order.file->condition();
    if (!condition.empty() && !IsTrue(db::Expression::Parse(condition).Evaluate(record)))
      continue;
    Value key = order.expression.Evaluate(record);
    db::OrdSetFocus(Value(i));
    if (db::DbSeek(key, Value(false))) {
      throw RuntimeError("Schlüssel " + order.file->expression() + " ist im eindeutigen Index " +
                             order.file->path() + " schon vergeben (Satz " +
                             std::to_string(static_cast<uint64_t>(db::RecNo())) +
                             "), kein Satz angehängt",
                         key.isText() ? "\"" + key.text() + "\"" : std::string());
    }
  }
  db::OrdSetFocus(Value(0));
}

// The index files beside a table (files only) whose key names only fields
// of the table and that `kept` does not name: an append leaves them behind.
std::vector<std::string> IndexesLeftBehind(const db::TableStore& t,
                                           const std::vector<std::string>& kept) {
  namespace fs = std::filesystem;
  std::vector<std::string> left;
  std::error_code ec;
  const fs::path folder = fs::path(t.path()).parent_path();
  std::vector<fs::path> known;
  for (const std::string& k : kept) known.push_back(fs::weakly_canonical(k, ec));
  // Every entry counts toward the limit, index or not, so a larger folder is examined only in
  // part.
  constexpr int kMostEntries = 10000;  // a folder is read only so far
  int seen = 0;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end && seen < kMostEntries; it.increment(ec), ++seen) {
    // Named as the table is: beside a table given without a folder, no folder.
    const fs::path p = folder.empty() ? it->path().filename() : it->path();
    std::string ext = rt::Upper(p.extension().string());
    // Regular files only: a FIFO or device planted under an index's name
    // must not stall the append.
    if (ext != ".NTX" || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    if (std::find(known.begin(), known.end(), fs::weakly_canonical(p, ec)) != known.end()) continue;
    try {
      db::NtxOpenMode mode;
      mode.readOnly = true;
      // Opened read-only; a file that fails to open or whose key does not parse falls into the
      // catch below and is not reported.
      std::unique_ptr<db::NtxFile> ntx = db::NtxFile::Open(p.string(), mode);
      std::vector<std::string> names = db::Expression::Parse(ntx->expression()).fieldNames();
      // A key naming no field is not reported, nor one naming any field the table lacks:
      // "NAME+STR(NR)" counts only if both NAME and NR are fields here.
      bool ours = !names.empty();
      for (const std::string& name : names) ours = ours && t.fieldIndex(name) >= 0;
      if (ours) left.push_back(p.string());
    } catch (const RuntimeError&) {
      // Not an index this table can have: nothing to say about it here.
    }
  }
  std::sort(left.begin(), left.end());
  return left;
}

}  // namespace

int Create(const std::string& table, const std::vector<std::string>& fieldSpecs,
           std::ostream& out) {
  // "A:C:10,B:N:5:2" in one argument and "A:C:10" "B:N:5:2" as two give the same two fields; any
  // bad spec stops the command before anything is created.
  std::vector<db::FieldInfo> fields;
  for (const std::string& arg : fieldSpecs) {
    for (const std::string& spec : Split(arg, ',')) fields.push_back(ParseFieldSpec(spec));
  }
  if (fields.empty()) throw RuntimeError("Tabelle ohne Felder", table);
  const db::TablePlace place = db::LocateTable(table, ".dbf");
  if (place.inDatabase()) {
    if (db::TableStoreExists(place))
      throw RuntimeError("Tabelle existiert bereits und wird nicht ersetzt", place.path);
    const size_t count = fields.size();
    db::CreateTableStore(place, std::move(fields));
    out << place.path << ": angelegt mit " << Counted(count, "Feld", "Feldern") << '\n';
    return 0;
  }
  const std::string path = place.path;
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored))
    throw RuntimeError("Tabelle existiert bereits und wird nicht ersetzt", path);
  const std::string memo = db::DbfTable::MemoPathFor(path);
  bool hasMemo = false;
  for (const db::FieldInfo& f : fields) hasMemo = hasMemo || f.type == 'M';
  // An existing memo file under the new table's memo name is refused only when a memo field would
  // use it.
  if (hasMemo && std::filesystem::exists(memo, ignored))
    throw RuntimeError("Memodatei existiert bereits und wird nicht ersetzt", memo);
  const size_t count = fields.size();
  db::DbfTable::Create(path, std::move(fields));
  out << path << ": angelegt mit " << Counted(count, "Feld", "Feldern") << '\n';
  return 0;
}

int Append(const std::string& table, const std::vector<std::string>& indexes,
           const std::vector<std::string>& assignments, std::ostream& out, std::ostream& err) {
  const std::string path = db::LocateTable(table, ".dbf").path;
  db::DbUseArea(Value(), Value(), Value(table), Value(), Value(true));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird exklusiv von einem anderen Benutzer verwendet", path);
  db::WorkArea& area = db::WorkAreas::ForThread().used("append");
  db::TableStore& t = area.table();
  const rt::CodePage page = TableCodePage(t);

  // Every assignment is checked (texts against the table's code page,
  // numbers against their field's width) before the record exists, so a bad
  // one leaves no half-filled record.
  std::vector<std::pair<int, Value>> values;
  // Each non-memo value is encoded into this blank image both to prove it fits and so NewRecord
  // can compute index keys before the real record exists.
  std::string scratch = t.blankRecord();
  for (const std::string& a : assignments) {
    size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0)
      throw RuntimeError("Zuweisung unverständlich (FELD=WERT erwartet)", "\"" + a + "\"");
    int index = t.fieldIndex(a.substr(0, eq));
    if (index < 0) throw RuntimeError("Feld gibt es nicht in der Tabelle", a.substr(0, eq));
    const db::FieldInfo& field = t.fields()[static_cast<size_t>(index)];
    const std::string typed = a.substr(eq + 1);
    std::string text;
    try {
      text = ToTable(typed, page, "Feld " + field.name);
    } catch (const RuntimeError& e) {
      // Keeps the conversion error's description and adds that nothing was appended.
      throw RuntimeError(e.description() + ", kein Satz angehängt");
    }
    Value v = FieldValue(field, text, typed);
    if (field.type != 'M') {
      try {
        t.encodeField(index, v, &scratch);
      } catch (const RuntimeError& e) {
        // Encoding errors of other types go out unchanged; a number too wide is reworded, so for
        // length 5 with 2 decimals the detail reads the typed value and "bei Länge 5 mit 2
        // Dezimalstellen".
        if (field.type != 'N' && field.type != 'F') throw;
        throw RuntimeError("Zahl passt nicht in das Feld " + field.name,
                           typed + " bei Länge " + std::to_string(field.length) +
                               (field.decimals > 0
                                    ? " mit " + Counted(static_cast<uint64_t>(field.decimals),
                                                        "Dezimalstelle", "Dezimalstellen")
                                    : std::string()));
      }
    }
    // Positions are 1-based as FieldPut takes them; a field assigned twice is put twice, the later
    // value last.
    values.emplace_back(index + 1, std::move(v));
  }
  // The named indexes join the area's orders before the duplicate check and the append, which is
  // how the new record reaches them.
  for (const std::string& index : indexes) db::OrdListAdd(Value(index));
  NewRecord record(t, scratch, values);
  bool unique = false;
  for (int i = 1; i <= area.ordCount(); ++i) unique = unique || area.order(i).file->unique();
  // The file lock is taken only when some named order is unique; otherwise only the append
  // contends for the table.
  if (unique) {
    // The whole table held from the check to the append: no other user can
    // add the same key in between.
    if (!WithRetry([] { return db::FLock(); }))
      throw RuntimeError("Tabelle ist von einem anderen Benutzer gesperrt, kein Satz angehängt",
                         path);
    RefuseDuplicateKeys(area, record);
  }
  // Fields are filled only after the append succeeds, from values already checked.
  if (!WithRetry([] {
        db::DbAppend(Value(false));
        return !db::NetErr();
      }))
    throw RuntimeError("Tabelle ist von einem anderen Benutzer gesperrt, kein Satz angehängt",
                       path);
  for (const auto& [position, value] : values) db::FieldPut(position, value);
  db::DbCommit();
  const double recNo = db::RecNo();
  db::DbUnlock();
  std::vector<std::string> left;
  // Only file tables are scanned for stray indexes; this must run before DbCloseArea because t
  // belongs to the area's table.
  if (!db::LocateTable(table, ".dbf").inDatabase()) {
    std::vector<std::string> kept;
    for (const std::string& index : indexes) kept.push_back(db::TableHostPath(index, ".ntx"));
    left = IndexesLeftBehind(t, kept);
  }
  db::DbCloseArea();
  out << path << ": Satz " << static_cast<uint64_t>(recNo) << " angehängt";
  if (!indexes.empty()) out << ", " << Counted(indexes.size(), "Index", "Indexe") << " nachgeführt";
  out << '\n';
  for (const std::string& index : left)
    err << "Hinweis: " << index << " nicht nachgeführt, der neue Satz fehlt darin "
        << "(append mit --index " << index << ", oder reindex)\n";
  return 0;
}

}  // namespace kalvento::dbf
