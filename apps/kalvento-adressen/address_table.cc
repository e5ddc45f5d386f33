#include "apps/kalvento-adressen/address_table.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/qv_dialog.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/structure_copy.h"
#include "runtime/db/table_functions.h"
#include "runtime/host_path.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/boxes.h"
#include "tables/data_directory.h"

namespace kalvento::adressen {
namespace {

namespace db = rt::db;
namespace fs = std::filesystem;
using rt::Array;
using rt::Value;

Value FieldDef(const char* name, const char* type, int length, int decimals = 0) {
  return Value(Array{Value(name), Value(type), Value(length), Value(decimals)});
}

struct Sample {
  const char* nr;
  const char* name;
  const char* vorname;
  const char* strasse;
  const char* plz;
  const char* ort;
  bool aktiv;
  const char* notiz;
  const char* telefon;
  const char* email;
};

// Windows-1252 texts, as the edits write them back.
const Sample kSamples[] = {
    {"100001", "Albers", "Hanna",
     "Hafenstra\xDF"
     "e 4",
     "24103", "Kiel", true, "Ruft meist vormittags an.", "0431 556677", "h.albers@example.de"},
    {"100002", "Brandt", "J\xFCrgen", "Lindenallee 17", "20259", "Hamburg", true, "",
     "040 4711", ""},
    {"100003", "Claasen", "Maria", "Am Markt 1", "26122", "Oldenburg", false,
     "Liefert nur gegen Vorkasse.", "", "m.claasen@example.de"},
    {"100004", "D\xF6ring", "Peter",
     "Bahnhofstra\xDF"
     "e 9",
     "28195", "Bremen", true, "", "", ""},
    {"100005", "Ehlers", "Susanne", "Deichweg 2", "25813", "Husum", true,
     "Neue Anschrift seit M\xE4rz.", "04841 8080", ""},
};

// The fields that came with the contact page; older tables lack them.
const dialogs::QVDialog::NewField kContactFields[] = {{"TELEFON", "C", 20, 0},
                                                      {"EMAIL", "C", 40, 0}};

// Builds both indexes of the table open in the current work area (which has
// it to itself) under `prefix` (a folder with its separator, or empty).
void CreateIndexes(const std::string& prefix) {
  db::OrdCreate(Value(prefix + "ADRNR.NTX"), {}, Value("ADRNR"), {}, Value(true));
  db::OrdCreate(Value(prefix + "ADRNAME.NTX"), {}, Value("UPPER(NAME)"));
}

// Writes the table, its memo file and both indexes under `prefix` (a folder
// with its separator, or a drive folder in the database).
void CreateTableIn(const std::string& prefix) {
  const std::string table = prefix + "ADRESSEN.DBF";
  db::DbCreate(Value(table), Value(Array{FieldDef("ADRNR", "C", 6), FieldDef("NAME", "C", 30),
                                         FieldDef("VORNAME", "C", 20), FieldDef("STRASSE", "C", 30),
                                         FieldDef("PLZ", "C", 5), FieldDef("ORT", "C", 25),
                                         FieldDef("AKTIV", "L", 1), FieldDef("NOTIZ", "M", 10),
                                         FieldDef("TELEFON", "C", 20), FieldDef("EMAIL", "C", 40)}));
  db::DbUseArea(Value(true), {}, Value(table), Value("ADRNEU"), Value(false));
  for (const Sample& s : kSamples) {
    db::DbAppend();
    db::FieldPut(kAdrNr, Value(s.nr));
    db::FieldPut(kName, Value(s.name));
    db::FieldPut(kVorname, Value(s.vorname));
    db::FieldPut(kStrasse, Value(s.strasse));
    db::FieldPut(kPlz, Value(s.plz));
    db::FieldPut(kOrt, Value(s.ort));
    db::FieldPut(kAktiv, Value(s.aktiv));
    db::FieldPut(kNotiz, Value(s.notiz));
    db::FieldPut(kTelefon, Value(s.telefon));
    db::FieldPut(kEmail, Value(s.email));
  }
  db::DbCommit();
  CreateIndexes(prefix);
  db::DbCloseArea();
}

void CreateWhenMissing(const std::string& prefix) {
  const db::TablePlace place = db::LocateTable(prefix + "ADRESSEN.DBF", ".dbf");
  if (db::TableStoreExists(place)) return;
  if (place.inDatabase()) {
    // Built under a folder of its own on the drive, then moved into place in
    // one step unless another program was faster: whoever finds the table
    // finds it whole, with its indexes.
    const std::string own = prefix + "ADRNEU" + std::to_string(::getpid()) + "\\";
    CreateTableIn(own);
    std::vector<std::pair<std::string, std::string>> indexes;
    for (const char* name : {"ADRNR.NTX", "ADRNAME.NTX"})
      indexes.emplace_back(own + name, prefix + name);
    if (!db::MoveDatabaseTable(db::LocateTable(own + "ADRESSEN.DBF", ".dbf"), place, indexes))
      db::EraseTableStore(db::LocateTable(own + "ADRESSEN.DBF", ".dbf"));
    return;
  }
  const fs::path home = fs::path(place.path).parent_path();
  const fs::path folder = home / ("adressen-neu-" + std::to_string(::getpid()));
  fs::create_directory(folder);
  CreateTableIn(folder.string() + "/");
  // The table file comes last: whoever finds it finds the rest.
  std::error_code ec;
  for (const char* name : {"ADRESSEN.DBT", "ADRNR.NTX", "ADRNAME.NTX", "ADRESSEN.DBF"}) {
    if (fs::exists(place.path)) break;  // another program was faster
    fs::rename(rt::HostPath((folder / name).string()), home / name, ec);
  }
  fs::remove_all(folder, ec);
}

// "C:\LUMO\DATEN", "/srv/daten" or "" -> the same with its separator.
std::string PrefixOf(const std::string& folder) {
  if (folder.empty()) return folder;
  const char last = folder.back();
  if (last == '\\' || last == '/' || last == ':') return folder;
  const bool dos =
      folder.find('\\') != std::string::npos || (folder.size() >= 2 && folder[1] == ':');
  return folder + (dos ? "\\" : "/");
}

// The contact fields the table lacks; none when another program holds it
// exclusively (opening it for work then says so).
std::vector<dialogs::QVDialog::NewField> MissingFields(const std::string& prefix) {
  std::vector<dialogs::QVDialog::NewField> missing;
  db::DbUseArea(Value(true), {}, Value(prefix + "ADRESSEN.DBF"), Value("ADRALT"), Value(true),
                Value(true));
  if (db::NetErr()) return missing;
  for (const auto& f : kContactFields) {
    if (db::FieldPos(f.name) == 0) missing.push_back(f);
  }
  db::DbCloseArea();
  return missing;
}

// Adds the missing contact fields to the table under `prefix` and builds its
// indexes anew; false (after telling the user) when that cannot be done now.
bool ExtendWhenOld(const std::string& prefix) {
  const std::vector<dialogs::QVDialog::NewField> missing = MissingFields(prefix);
  if (missing.empty()) return true;
  const int caller = db::Select();
  db::DbSelectArea(Value(0));
  const int area = db::Select();
  // The rebuild opens the table in the default mode: exclusive, so that it
  // fails untouched while another program has the table open.
  const bool wasExclusive = db::SetExclusive(Value(true));
  tables::DataDirectory here{prefix};
  tables::DataDirectoryScope hereScope(here);
  try {
    dialogs::QVDialog::New()->StrukturErweiterung("ADRESSEN", missing, area);
    // The old indexes no longer match the rebuilt table.
    db::DbSelectArea(Value(area));
    db::DbUseArea({}, {}, Value(prefix + "ADRESSEN.DBF"), Value("ADRNEU"), Value(false));
    if (db::NetErr()) throw rt::RuntimeError("Tabelle wird von einem anderen Benutzer benutzt", "ADRESSEN.DBF");
    CreateIndexes(prefix);
    db::DbCloseArea();
  } catch (const rt::RuntimeError& e) {
    db::SetExclusive(Value(wasExclusive));
    db::DbSelectArea(Value(caller));
    rt::ui::MsgBox("Die Adressdatei bekommt Felder f\xFCr Telefon und E-Mail. Das geht nur, "
                   "solange kein anderes Programm sie ge\xF6""ffnet hat: bitte die anderen "
                   "Adressen-Fenster schlie\xDF""en und neu starten.\r\n(" + e.description() + ")",
                   "Adressen");
    return false;
  }
  db::SetExclusive(Value(wasExclusive));
  db::DbSelectArea(Value(caller));
  return true;
}

}  // namespace

bool OpenAddressTable(const std::string& folder) {
  const std::string prefix = PrefixOf(folder);
  CreateWhenMissing(prefix);
  if (!ExtendWhenOld(prefix)) return false;
  db::SetDeleted(Value(true));
  db::DbUseArea(Value(true), {}, Value(prefix + "ADRESSEN.DBF"), Value("ADRESSEN"), Value(true));
  if (db::NetErr()) {
    rt::ui::MsgBox("Die Adressdatei wird gerade von einem anderen Programm allein benutzt.",
                   "Adressen");
    return false;
  }
  db::OrdListAdd(Value(prefix + "ADRNR.NTX"));
  db::OrdListAdd(Value(prefix + "ADRNAME.NTX"));
  db::OrdSetFocus(Value(kOrderName));
  db::DbGoTop();
  return true;
}

}  // namespace kalvento::adressen
