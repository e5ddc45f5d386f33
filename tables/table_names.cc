/*
 * Applies the path rules in order: the fixed MWSTDAT path first, then the drive-letter check, and
 * only otherwise the data directory prefix.
 */
#include "tables/table_names.h"

#include "runtime/text.h"
#include "tables/data_directory.h"

namespace kalvento::tables {

std::string ResolveIndexName(const std::string& name) {
  if (name.size() >= 2 && name[1] == ':') return name;
  return DataDirectoryScope::Current().cDatver + name;
}

std::string ResolveTableName(const std::string& name) {
  if (rt::Upper(name) == "MWSTDAT") return "C:\\LUMO\\MWSTDAT";
  return ResolveIndexName(name);
}

}  // namespace kalvento::tables
