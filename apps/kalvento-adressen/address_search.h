#pragma once

namespace kalvento::adressen {

// The search screen, run by name in the procedure window ("AdressSuche"): asks
// for the start of a name in a text-mode field, then lists the addresses whose
// name begins with it (in capitals, by the name index) in the character cells,
// until Page Down, Esc or the window's close box. Esc in the field ends the
// search at once. It works in the current work area (the address table),
// moves its record pointer and gives back its index order; the procedure
// window gives back the record.
void AddressSearch();

// Registers AddressSearch as the public routine "AdressSuche".
void RegisterAddressSearch();

}  // namespace kalvento::adressen
