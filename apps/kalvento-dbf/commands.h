#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kalvento::dbf {

// The tool's commands. Each writes its result to `out`, problems to `err`, and
// returns the exit status (0 done, 1 "not found" or faults found). Damaged or
// missing files raise the runtime's RuntimeError, which main() turns into one
// line on standard error and status 2.
// Texts go out as UTF-8 (`raw`: as the table's bytes). A seek key is taken
// as UTF-8; a seek without a hit names the key on `err` and returns 1.
// Info on an index file shows the index's key and flags.
int Info(const std::string& table, std::ostream& out);
int List(const std::string& table, const std::string& index, bool withDeleted, bool raw,
         std::ostream& out);
int Seek(const std::string& table, const std::string& index, const std::string& key, bool raw,
         std::ostream& out, std::ostream& err);
int Index(const std::string& table, const std::string& index, const std::string& expression,
          bool unique, std::ostream& out);
int Check(const std::string& table, const std::vector<std::string>& indexes, std::ostream& out,
          std::ostream& err);

}  // namespace kalvento::dbf
