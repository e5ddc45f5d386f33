// copy: a table with its memos from one store into another (DBF files into
// the database and back), its indexes rebuilt as orders at the target.
#include <string>
#include <vector>

#include "apps/kalvento-dbf/maintenance.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/db/work_areas.h"
#include "runtime/runtime_error.h"

namespace kalvento::dbf {
namespace {

using rt::RuntimeError;
using rt::Value;
namespace db = rt::db;

struct OrderDefinition {
  std::string target;
  std::string expression;
  bool unique = false;
};

// "C:\DATEN\ADRESSEN" and "C:\DATEN\ADRNR.NTX" -> "C:\DATEN\"; "ADRNR.NTX".
std::string FolderOf(const std::string& name) {
  size_t sep = name.find_last_of("\\/:");
  return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}
std::string FileOf(const std::string& name) {
  size_t sep = name.find_last_of("\\/:");
  return sep == std::string::npos ? name : name.substr(sep + 1);
}

db::WorkArea& OpenIn(const std::string& table, const char* alias, bool shared) {
  db::DbSelectArea(Value(0));
  db::DbUseArea(Value(), Value(), Value(table), Value(alias), Value(shared), Value(shared));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird von einem anderen Benutzer exklusiv verwendet", table);
  return db::WorkAreas::ForThread().used("copy");
}

}  // namespace

int Copy(const std::string& source, const std::string& target,
         const std::vector<std::string>& indexes, std::ostream& out) {
  const db::TablePlace to = db::LocateTable(target, ".dbf");
  if (db::TableStoreExists(to))
    throw RuntimeError("Zieltabelle existiert bereits und wird nicht ersetzt", to.path);
  db::SetDeleted(Value(false));  // deleted records go across with their mark
  db::WorkArea& in = OpenIn(source, "QUELLE", true);
  // Each index's key and unique flag, before a record is written.
  std::vector<OrderDefinition> orders;
  for (const std::string& index : indexes) {
    in.ordListAdd(db::LocateTable(index, ".ntx").path);
    const db::IndexOrder& o = in.order(in.ordCount());
    orders.push_back({FolderOf(target) + FileOf(index), o.file->expression(), o.file->unique()});
  }
  in.ordListClear();
  std::vector<db::FieldInfo> fields = in.table().fields();
  db::CreateTableStore(to, fields);
  db::WorkArea& out_ = OpenIn(target, "ZIEL", false);
  const uint32_t count = in.lastRec();
  for (uint32_t n = 1; n <= count; ++n) {
    in.goTo(n);
    if (!out_.append(true))
      throw RuntimeError("Anhängen nicht möglich, Tabelle gesperrt", to.path);
    for (size_t i = 0; i < fields.size(); ++i) {
      const int f = static_cast<int>(i);
      out_.fieldPut(f, in.fieldGet(f));
    }
    if (in.deleted()) out_.deleteRecord();
  }
  out_.commit();
  db::DbSelectArea(Value(db::Select(Value("ZIEL"))));
  for (const OrderDefinition& o : orders)
    db::OrdCreate(Value(o.target), Value(), Value(o.expression), Value(), Value(o.unique));
  db::DbCommit();
  db::DbCloseAll();
  out << source << " -> " << to.path << ": " << count << " Sätze kopiert";
  if (!orders.empty()) out << ", " << orders.size() << " Indexe aufgebaut";
  out << '\n';
  return 0;
}

}  // namespace kalvento::dbf
