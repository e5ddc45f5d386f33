// create and append: setting up a data directory from a script.
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "apps/kalvento-dbf/maintenance.h"
#include "runtime/clock.h"
#include "runtime/date.h"
#include "runtime/db/dbf_table.h"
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

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool WholeNumber(const std::string& text, int* out) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *out = std::atoi(text.c_str());
  return true;
}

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

// A value for a field of `type` from its text on the command line.
Value FieldValue(const db::FieldInfo& field, const std::string& text) {
  auto refuse = [&](const char* expected) -> Value {
    throw RuntimeError(std::string("Wert für Feld ") + field.name + " ist " + expected,
                       "\"" + text + "\"");
  };
  switch (field.type) {
    case 'C':
      if (text.size() > static_cast<size_t>(field.length))
        throw RuntimeError("Text zu lang für Feld " + field.name,
                           "höchstens " + std::to_string(field.length) + " Zeichen");
      return Value(text);
    case 'M':
      return Value(text);
    case 'N':
    case 'F': {
      std::string number = text;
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
      std::string digits;
      for (char c : text) {
        if (c != '-') digits.push_back(c);
      }
      rt::Date d = rt::Date::FromDtos(digits);
      if (digits.size() != 8 || d.empty()) return refuse("kein Datum (JJJJMMTT oder JJJJ-MM-TT)");
      return Value(d);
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

// Appends a blank record, retrying every half second for five seconds while
// another user holds the append lock (or the whole file).
bool AppendWithRetry() {
  for (int attempt = 0; attempt <= 10; ++attempt) {
    if (attempt > 0) rt::Sleep(50);
    db::DbAppend();
    if (!db::NetErr()) return true;
  }
  return false;
}

}  // namespace

int Create(const std::string& table, const std::vector<std::string>& fieldSpecs,
           std::ostream& out) {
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
    out << place.path << ": angelegt mit " << count << " Feldern\n";
    return 0;
  }
  const std::string path = place.path;
  std::error_code ignored;
  if (std::filesystem::exists(path, ignored))
    throw RuntimeError("Tabelle existiert bereits und wird nicht ersetzt", path);
  const std::string memo = db::DbfTable::MemoPathFor(path);
  bool hasMemo = false;
  for (const db::FieldInfo& f : fields) hasMemo = hasMemo || f.type == 'M';
  if (hasMemo && std::filesystem::exists(memo, ignored))
    throw RuntimeError("Memodatei existiert bereits und wird nicht ersetzt", memo);
  const size_t count = fields.size();
  db::DbfTable::Create(path, std::move(fields));
  out << path << ": angelegt mit " << count << " Feldern\n";
  return 0;
}

int Append(const std::string& table, const std::vector<std::string>& assignments,
           std::ostream& out) {
  const std::string path = db::LocateTable(table, ".dbf").path;
  db::DbUseArea(Value(), Value(), Value(table), Value(), Value(true));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird exklusiv von einem anderen Benutzer verwendet", path);
  db::TableStore& t = db::WorkAreas::ForThread().used("append").table();

  // Every assignment is checked (numbers against their field's width too)
  // before the record exists, so a bad one leaves no half-filled record.
  std::vector<std::pair<int, Value>> values;
  std::string scratch = t.blankRecord();
  for (const std::string& a : assignments) {
    size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0)
      throw RuntimeError("Zuweisung unverständlich (FELD=WERT erwartet)", "\"" + a + "\"");
    int index = t.fieldIndex(a.substr(0, eq));
    if (index < 0) throw RuntimeError("Feld gibt es nicht in der Tabelle", a.substr(0, eq));
    const db::FieldInfo& field = t.fields()[static_cast<size_t>(index)];
    Value v = FieldValue(field, a.substr(eq + 1));
    if (field.type != 'M') t.encodeField(index, v, &scratch);
    values.emplace_back(index + 1, std::move(v));
  }
  if (!AppendWithRetry())
    throw RuntimeError("Tabelle ist von einem anderen Benutzer gesperrt, kein Satz angehängt",
                       path);
  for (const auto& [position, value] : values) db::FieldPut(position, value);
  db::DbCommit();
  const double recNo = db::RecNo();
  db::DbCloseArea();
  out << path << ": Satz " << static_cast<uint64_t>(recNo) << " angehängt\n";
  return 0;
}

}  // namespace kalvento::dbf
