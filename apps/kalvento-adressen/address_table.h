#pragma once

namespace kalvento::adressen {

// The address table ADRESSEN.DBF (memos in ADRESSEN.DBT) in the current
// directory, with the indexes ADRNR.NTX (customer number, unique) and
// ADRNAME.NTX (name in capitals).
//
// Field positions of the table.
enum Field : int {
  kAdrNr = 1,  // ADRNR C(6), the customer number
  kName,       // NAME C(30)
  kVorname,    // VORNAME C(20)
  kStrasse,    // STRASSE C(30)
  kPlz,        // PLZ C(5)
  kOrt,        // ORT C(25)
  kAktiv,      // AKTIV L, an active customer
  kNotiz,      // NOTIZ M, free notes
};

// Index orders after OpenAddressTable.
inline constexpr int kOrderNumber = 1;
inline constexpr int kOrderName = 2;

// Creates the table and its indexes with a few sample addresses when the table
// is missing (built in a folder of its own and moved into place, so that a
// second program starting meanwhile never finds half a table), then opens it
// shared in a new work area, which becomes the current one, with both indexes,
// ordered by name, on the first record. Deleted records are hidden from then
// on. Answers false (after telling the user in German) when another program
// holds the table exclusively. Runtime errors (a damaged file) travel on.
// The calling thread's work areas only.
bool OpenAddressTable();

}  // namespace kalvento::adressen
