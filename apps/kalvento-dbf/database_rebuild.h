#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kalvento::dbf {

// pack and reindex of a table kept in a database (a drive path whose drive
// has KALVENTO_TABLES_X), with the output of the file commands. Both need the
// table for themselves. The server's transaction makes each step whole: pack
// removes the deleted records and renumbers the others in one transaction
// (each record keeps its keys, so every order stays in step), then rebuilds
// `indexes`; reindex computes each order's keys anew from its expression,
// each order in one transaction. Thread: the calling thread's work areas;
// none is left open.
int PackInDatabase(const std::string& table, const std::vector<std::string>& indexes,
                   std::ostream& out);
int ReindexInDatabase(const std::string& table, const std::vector<std::string>& indexes,
                      std::ostream& out);

}  // namespace kalvento::dbf
