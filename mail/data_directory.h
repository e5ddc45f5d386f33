#pragma once

#include "mail/dispatcher_context.h"

namespace kalvento::mail {

// Sets ctx.cDatver from the table mwstdat: selects work area 9, opens the
// table shared through DBaufmachen (which asks the user to retry or ends the
// program when it cannot), takes the field "datver" of the first record
// without trailing blanks when the table has that field (else cDatver without
// trailing blanks), and closes the area. One thread.
void ReadDataDirectory(DispatcherContext& ctx);

// ctx.readDataDirectory when set, else ReadDataDirectory.
void RefreshDataDirectory(DispatcherContext& ctx);

}  // namespace kalvento::mail
