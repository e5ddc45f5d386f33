#pragma once

namespace kalvento::tables {

// Registers the table library's public routines by name (hpar, Net_use,
// DBaufmachen, Sage, __SETFUNCTION, REC_LOCK, ADD_REC, Satzsperren,
// Satzappend, Satzentsperren, Satzdelete, Satzrecall), so that code can call
// them with rt::CallRoutine. Arguments of the wrong kind are the runtime error
// "data type error"; an index name may be NIL (no index). Safe to call again,
// from any thread (the registry locks itself).
void RegisterTableLayerRoutines();

}  // namespace kalvento::tables
