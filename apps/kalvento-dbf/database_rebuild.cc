/*
 * Packs and reindexes tables kept in a database. Each command opens the table exclusively with
 * OpenAlone and then rebuilds the named orders through RebuildOrders, each from its stored
 * definition. On any exception the opened area is closed by number and the exception is rethrown.
 * On success DbCloseArea closes the current area.
 */
#include "apps/kalvento-dbf/database_rebuild.h"

#include <optional>

#include "apps/kalvento-dbf/rebuild_steps.h"
#include "runtime/db/store/table_place.h"
#include "runtime/db/table_functions.h"
#include "runtime/db/work_areas.h"
#include "runtime/runtime_error.h"

namespace kalvento::dbf {
namespace {

using rt::RuntimeError;
using rt::Value;
namespace db = rt::db;

// Opens `table` exclusively in the lowest free work area; returns its number.
int OpenAlone(const std::string& table, const char* command) {
  // Area 0 selects the lowest free work area.
  db::DbSelectArea(Value(0));
  db::DbUseArea(Value(), Value(), Value(table), Value(), Value(false));
  if (db::NetErr())
    throw RuntimeError("Tabelle wird von einem anderen Benutzer verwendet",
                       table + " (" + command + " braucht sie für sich allein)");
  // The area number is returned so the error path can close exactly this area.
  return db::Select();
}

// Builds each named order anew from its stored definition; one line each.
void RebuildOrders(const std::vector<std::string>& indexes, std::ostream* out) {
  for (const std::string& name : indexes) {
    db::OrdListAdd(Value(name));
    db::WorkArea& area = db::WorkAreas::ForThread().used("reindex");
    // The just-added order is the last one, number ordCount.
    const db::TableOrder& order = *area.order(area.ordCount()).file;
    // The definition is copied out before OrdListClear drops the order that the reference points
    // into.
    const std::string path = order.path();
    const std::string expression = order.expression();
    const bool unique = order.unique();
    const bool descending = order.descending();
    db::OrdListClear();
    area.ordCreate(path, expression, unique, descending);
    // The list is cleared again so that no order stays open when the next name is handled.
    db::OrdListClear();
    if (out != nullptr) ReportRebuilt(*out, path, expression, unique, descending, db::LastRec());
  }
}

}  // namespace

int PackInDatabase(const std::string& table, const std::vector<std::string>& indexes,
                   std::ostream& out) {
  const int area = OpenAlone(table, "pack");
  try {
    db::TableStore& store = db::WorkAreas::ForThread().used("pack").table();
    const uint32_t before = store.recordCount();
    // An empty result means the table is not in the database.
    const std::optional<uint32_t> kept = store.packInPlace();
    if (!kept) throw RuntimeError("Tabelle liegt nicht in der Datenbank: " + table);
    db::DbGoTop();
    RebuildOrders(indexes, nullptr);
    // Example: 120 records before and 100 kept report 20 removed.
    ReportPacked(out, store.path(), before - *kept, *kept, indexes.size());
  } catch (...) {
    // A failure after the open still closes the area before the exception propagates.
    CloseAreaQuietly(area);
    throw;
  }
  db::DbCloseArea();
  return 0;
}

int ReindexInDatabase(const std::string& table, const std::vector<std::string>& indexes,
                      std::ostream& out) {
  const int area = OpenAlone(table, "reindex");
  try {
    RebuildOrders(indexes, &out);
  } catch (...) {
    CloseAreaQuietly(area);
    throw;
  }
  db::DbCloseArea();
  return 0;
}

}  // namespace kalvento::dbf
