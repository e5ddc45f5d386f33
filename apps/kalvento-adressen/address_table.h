#pragma once

#include <string>

namespace kalvento::adressen {

// The address table ADRESSEN.DBF (memos in ADRESSEN.DBT) in a folder, with the
// indexes ADRNR.NTX (customer number, unique) and ADRNAME.NTX (name in
// capitals). The folder is given in the system's form ("C:\LUMO\DATEN\",
// whose tables may live in a database) or as a host path; empty is the
// current directory.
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
  kTelefon,    // TELEFON C(20), added to tables written before it
  kEmail,      // EMAIL C(40), likewise
};

// Index orders after OpenAddressTable.
inline constexpr int kOrderNumber = 1;
inline constexpr int kOrderName = 2;

// Creates the table and its indexes with a few sample addresses when the table
// is missing (built in a folder of its own and moved into place, so that a
// second program starting meanwhile never finds half a table). A table from
// before the contact fields gets them in place (QVDialog::StrukturErweiterung,
// which leaves the old table as ADRESSENk.DBF/.DBT), and both indexes are
// built anew; this needs the table to itself. Then it opens the table shared
// in a new work area, which becomes the current one, with both indexes,
// ordered by name, on the first record. Deleted records are hidden from then
// on. Answers false (after telling the user in German) when another program
// holds the table exclusively or the extension cannot be done now. Runtime
// errors (a damaged file) travel on. The using code's dialog settings must be
// current. The calling thread's work areas only.
bool OpenAddressTable(const std::string& folder = {});

}  // namespace kalvento::adressen
