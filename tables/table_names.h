#pragma once

#include <string>

namespace kalvento::tables {

// How DBaufmachen turns its names into the DOS paths it opens:
//  - a table name that is "MWSTDAT" in any case (exactly, after upper-casing)
//    is the fixed path "C:\LUMO\MWSTDAT";
//  - a name whose second character is ":" (a drive letter) stays as it is;
//  - any other name gets the data directory cDatver in front, without a
//    separator. Only then is cDatver read (DataDirectoryScope), so a caller
//    that uses only the first two forms need not declare it.
// Index names follow the same rules without the fixed special case. The
// data directory is the calling thread's (see data_directory.h).
std::string ResolveTableName(const std::string& name);
std::string ResolveIndexName(const std::string& name);

}  // namespace kalvento::tables
