#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/qv_dialog.h"
#include "dialogs/tab_page.h"
#include "runtime/ui/xbp_check_box.h"
#include "runtime/ui/xbp_mle.h"
#include "runtime/ui/xbp_push_button.h"
#include "runtime/ui/xbp_sle.h"

namespace kalvento::adressen {

// The address window: a data dialog over the address table in the current
// work area (OpenAddressTable), its fields on two tab pages ("Anschrift" and
// "Kontakt"), a label over the title bar and an icon bar with the navigation,
// "Neu", "Suchen" and "Speichern". Alt with the marked letter of a caption works the control;
// Enter moves from field to field.
//
// Nothing typed is dropped without a word. Before the record changes (a
// navigation button, "Neu", the close box) the shown record is saved:
//  - a field that does not validate is named in a message and keeps its text;
//  - a record that another program is saving right now gives "Datensatz ist
//    zur Zeit gesperrt" and the edits stay;
//  - a record that someone else saved since it was shown asks whether to save
//    over it; "Nein" shows the other version.
// A new record (after "Neu") is appended once its customer number is given,
// not yet used and every field validates.
//
// The window, its table and its loop belong to the thread that built it.
class AddressWindow {
 public:
  // Builds and shows the window; the using code's dialog settings and scale
  // factors must be current (see main.cc).
  AddressWindow();
  ~AddressWindow();
  AddressWindow(const AddressWindow&) = delete;
  AddressWindow& operator=(const AddressWindow&) = delete;

  // Runs the window's event loop until the window is closed.
  void run();
  // Hands the events now queued to their windows, as run() does; false once
  // the window is closed.
  bool handleQueued();
  bool open() const;

  // The actions of the icon bar; each answers false when it stopped (a
  // message told why).
  bool first();
  bool previous();
  bool next();
  bool last();
  bool newRecord();
  bool save();
  void search();
  // The close box: saves, or asks whether to drop the edits; true when the
  // window went.
  bool close();

  std::shared_ptr<dialogs::QVDialog> dialog;
  std::shared_ptr<dialogs::QVTabPage> addressPage, contactPage;
  std::shared_ptr<rt::ui::XbpSLE> nr, name, vorname, strasse, plz, ort, telefon, email;
  std::shared_ptr<rt::ui::XbpCheckBox> aktiv;
  std::shared_ptr<rt::ui::XbpMle> notiz;
  std::shared_ptr<rt::ui::XbpPushButton> firstButton, previousButton, nextButton, lastButton,
      newButton, searchButton, saveButton;

 private:
  void dispatchNext();
  // A rule for a field: what is wrong with what was typed, or "".
  struct Check {
    std::shared_ptr<rt::ui::XbpPart> control;
    std::function<std::string()> problem;
  };
  void build();
  void buildIconBar();
  std::shared_ptr<dialogs::QVTabPage> addPage(const char* caption, double preOffset,
                                              double postOffset);
  std::shared_ptr<rt::ui::XbpSLE> addField(dialogs::QVTabPage& page, const char* caption,
                                           int field, double x, double y, double width,
                                           int length);
  std::shared_ptr<rt::ui::XbpPushButton> addButton(
      const char* caption, int slot, const std::function<bool(AddressWindow&)>& action);
  // Saves what the window shows, when anything changed; false leaves the
  // edits in the controls.
  bool saveChanges();
  bool saveNew();
  bool saveExisting();
  bool validateWithMessage();
  bool anythingChanged() const;
  // The current record's fields as the work area has them now.
  std::vector<rt::Value> recordNow() const;
  bool move(void (*step)());

  std::vector<Check> checks_;
  // The record's fields when the window last loaded it.
  std::vector<rt::Value> loaded_;
};

}  // namespace kalvento::adressen
