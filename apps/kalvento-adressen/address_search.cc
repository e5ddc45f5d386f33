/*
 * Asks in a text-mode field for the start of a name, then lists the matching addresses from the
 * name index, one line per record, and waits for a key. The routine registry runs it under the
 * name AdressSuche. The work area's index order is put back before the wait.
 */
#include "apps/kalvento-adressen/address_search.h"

#include <string>

#include "apps/kalvento-adressen/address_table.h"
#include "runtime/db/table_functions.h"
#include "runtime/routines.h"
#include "runtime/text.h"
#include "runtime/ui/crt_field_input.h"
#include "runtime/ui/keyboard.h"
#include "runtime/ui/xbp_crt.h"

namespace kalvento::adressen {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;
using rt::Value;

constexpr int kPageDown = 3;  // Inkey's code
constexpr int kEsc = 27;

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

void Say(int row, int col, const std::string& text) {
  ui::DevPos(row, col);
  ui::DevOut(text);
}

// One line of the list: number, "Name, Vorname", postal code and town.
std::string ListLine() {
  std::string name = Trimmed(db::FieldGet(kName).text());
  std::string vorname = Trimmed(db::FieldGet(kVorname).text());
  // A blank first name leaves just the name, without a trailing comma.
  if (!vorname.empty()) name += ", " + vorname;
  // The name part is padded to 30 so the postal codes line up in one column.
  return db::FieldGet(kAdrNr).text() + "  " + Padded(name, 30) + "  " + db::FieldGet(kPlz).text() +
         " " + Trimmed(db::FieldGet(kOrt).text());
}

// Lists from the current record while the name begins with `prefix`;
// answers the number of lines shown.
int ListMatches(const std::string& prefix, int firstRow, int lastRow) {
  int row = firstRow;
  // Stops at end of file or when the rows run out, so a long list is cut at lastRow.
  while (!db::Eof() && row <= lastRow) {
    // Capitals match the UPPER(NAME) order, so the first name that does not match ends the run; an
    // empty prefix matches every record.
    if (rt::Upper(db::FieldGet(kName).text()).compare(0, prefix.size(), prefix) != 0) break;
    Say(row++, 1, ListLine());
    db::DbSkip();
  }
  return row - firstRow;
}

}  // namespace

void AddressSearch() {
  auto crt = ui::OutputCrt();
  // Without an output window 25 rows are assumed, so the list fills rows 2 to 22.
  const int rows = crt ? crt->rows() : 25;
  if (crt) crt->clear(ui::OutputColours().standard);
  Say(1, 1, "Name beginnt mit:");
  Say(3, 1, "Enter oder Bild ab sucht, Esc bricht ab.");
  ui::CrtFieldInput input;
  input.add(1, 19, 30);
  // A failed read ends the search before the index order is touched.
  if (!input.read()) return;

  const std::string prefix = rt::Upper(Trimmed(input.value(0)));
  if (crt) crt->clear(ui::OutputColours().standard);
  Say(0, 1, "Adressen, deren Name mit \"" + Trimmed(input.value(0)) + "\" beginnt:");
  // Saved so the caller's order survives the switch to the name index.
  const int oldOrder = db::OrdNumber();
  db::OrdSetFocus(Value(kOrderName));
  // An empty prefix lists from the top instead of seeking.
  if (prefix.empty()) {
    db::DbGoTop();
  } else {
    db::DbSeek(Value(prefix));
  }
  if (ListMatches(prefix, 2, rows - 3) == 0) Say(2, 1, "Keine Adresse gefunden.");
  db::OrdSetFocus(Value(oldOrder));
  Say(rows - 1, 1,
      "Bild ab oder Schlie\xDF"
      "en beendet die Liste.");
  // Waits until Page Down or Esc; any other key is ignored.
  for (int key = 0; key != kPageDown && key != kEsc;) key = ui::Inkey(0);
}

void RegisterAddressSearch() {
  // The routine ignores its arguments and answers an empty value.
  rt::RegisterRoutine("AdressSuche", [](const rt::Args&) {
    AddressSearch();
    return Value();
  });
}

}  // namespace kalvento::adressen
