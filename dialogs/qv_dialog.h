#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/db/notifications.h"
#include "runtime/ui/xbp_dialog.h"
#include "runtime/value.h"
#include "shortcuts/sc_manager.h"

namespace kalvento::dialogs {

using rt::ui::Point;
using rt::ui::PresParams;
using rt::ui::Size;
using rt::ui::XbpPart;

// A top-level dialog bound to one work area of the thread that creates it.
//
// Life cycle: New() (construction and init) prepares the window and picks the
// font from the desktop width or the using code's cBfont (DialogSettings);
// create() makes the window, remembers the current work area as `area()`,
// registers the dialog there as notification client, reads the window metrics
// and puts the dialog into the thread object's cargo; configure() re-binds to
// the work area current then and empties the control lists; destroy() (also
// the close box) hides and destroys the window and unbinds.
//
// Binding: edit controls load from their data links after every move of the
// record pointer (readData) and write the changed ones back before it moves
// (writeData, under a record lock, validated, committed). Append controls are
// enabled only while the work area stands at end of file (append mode). Key
// controls send their keys to keyHandler, which offers each key to the
// dialog's shortcuts first and moves the focus on with Enter.
//
// The dialog, its controls and its work area belong to the creating thread.
class QVDialog : public rt::ui::XbpDialog,
                 public shortcuts::SCManager,
                 public rt::db::NotificationClient {
 public:
  using Control = std::shared_ptr<XbpPart>;

  // A prepared dialog (init with these arguments). `aPParam`, when given,
  // receives the font pair {15, font}, as the caller's array does.
  static std::shared_ptr<QVDialog> New(std::shared_ptr<XbpPart> oParent = nullptr,
                                       std::shared_ptr<XbpPart> oOwner = nullptr,
                                       std::optional<Point> aPos = std::nullopt,
                                       std::optional<Size> aSize = std::nullopt,
                                       PresParams* aPParam = nullptr,
                                       std::optional<bool> lVisible = std::nullopt);
  QVDialog();

  std::string className() const override { return "QVDialog"; }
  bool isDerivedFrom(std::string_view name) const override;

  // --- life cycle ---------------------------------------------------------
  QVDialog& init(std::shared_ptr<XbpPart> oParent = nullptr,
                 std::shared_ptr<XbpPart> oOwner = nullptr,
                 std::optional<Point> aPos = std::nullopt, std::optional<Size> aSize = std::nullopt,
                 PresParams* aPParam = nullptr, std::optional<bool> lVisible = std::nullopt);
  using XbpDialog::configure;
  using XbpDialog::create;
  XbpPart& create() override;
  XbpPart& configure() override;
  XbpPart& destroy() override;
  // The window system changed the size: the metrics are read again, then the
  // base's handling (the resize callback) runs.
  void resize(Size aSizeOld, Size aSizeNew) override;

  // --- binding and validation ---------------------------------------------
  // A null control is the runtime error "data type error".
  QVDialog& addEditControl(const Control& oXbp);
  QVDialog& addAppendControl(const Control& oXbp);
  QVDialog& addKeyControl(const Control& oXbp);
  // The work area's notification (event 1049600): kind 8 saves, 9 to 11 load.
  void notify(int nEvent, int mp1, const rt::Value& mp2) override;
  void readData();
  // False at end of file or when the record is locked by another user
  // (after the message "Datensatz ist zur Zeit gesperrt"); true otherwise.
  bool writeData();
  bool validateAll();
  // True when no other record has `xIndexValue` as key in order `nOrder`
  // (the current order when none); order and record are restored.
  bool isIndexUnique(std::optional<int> nOrder, const rt::Value& xIndexValue);
  // The window became the active one: its work area is selected, the window
  // menu checks it and `currentControl` gets the focus.
  QVDialog& setDisplayFocus() override;
  QVDialog& keyHandler(int nKey, const Control& oXbp);

  // --- table structure -----------------------------------------------------
  // A field to add: name, one-letter type, length, decimals.
  struct NewField {
    std::string name;
    std::string type;
    int length = 0;
    int decimals = 0;
  };
  // Adds `aNeuFeld` after the fields of table cDatver + `cDatei` (cDatver from
  // the current tables::DataDirectory) and keeps its records: backup
  // cDatei + "k", working copy "temp" beside it, structure table "Struct" in
  // the current directory; rebuilt in work area `nA`, which is left empty; the
  // caller's work area is current again, also after a failure. The table is
  // opened for itself: while another user or work area has it open the call
  // is refused before anything is written. A failure after the backup is a
  // runtime error naming it, and removes the working copy and "Struct".
  QVDialog& StrukturErweiterung(const std::string& cDatei, const std::vector<NewField>& aNeuFeld,
                                int nA);

  // --- label and icon bar ---------------------------------------------------
  // Frameless windows on the desktop, owned by the dialog and moving with it;
  // the dialog must be created (they use its metrics) and the using code's
  // WindowScale current. Each call makes a new window and replaces the member;
  // nothing resizes them or destroys them with the dialog.
  // AddLabel: `cCaption` in a window of {100 nH, caption height} over the
  // right end of the title bar, its right edge 30 nH inside the dialog's.
  QVDialog& AddLabel(const std::string& cCaption);
  // AddIconBar: an empty strip across the inner width, directly below the
  // menu bar, as high as the menu bar (lower when nV < 1), in the bar colour.
  QVDialog& AddIconBar();

  // --- members ------------------------------------------------------------
  int area() const { return area_; }
  bool appendMode() const { return appendMode_; }
  const std::vector<Control>& editControls() const { return editControls_; }
  const std::vector<Control>& appendControls() const { return appendControls_; }
  const std::vector<Control>& keyControls() const { return keyControls_; }
  const rt::CodeBlock& keyboardBlock() const { return keyboardBlock_; }

  rt::CodeBlock newTitle;  // {|oDlg| ...} after every readData
  rt::Value contextMenu;   // answers disableBottom and enableEof
  rt::Value windowMenu;    // answers checkItem(oDlg)
  Control currentControl;  // gets the focus when the window becomes active
  rt::Value seekOrder, seekExpr, seekFields, seekTitle;  // kept for the using code
  rt::Value cFont;           // kept for the using code; init does not set it
  rt::Value aData1, aData2;  // free arrays for the using code
  std::optional<int> nHeightTitlebar, nHeightMenubar, nWidthBorder, nHeightBorder;
  std::shared_ptr<rt::ui::XbpDialog> oLabel, oIconBar;
  rt::Value oToolBar, oStatusBar, rtfMle, oHelp;  // kept for the using code

 private:
  rt::Value self();
  void readMetrics();
  void setAppendControls(bool enabled);

  bool appendMode_ = false;
  std::vector<Control> editControls_, appendControls_, keyControls_;
  rt::CodeBlock keyboardBlock_;
  int area_ = 0;
};

// The caption height, menu-bar height, dialog frame width and height of the
// running system by their GetSystemMetrics numbers (4, 15, 7, 8; 0 and 1 the
// desktop's width and height), read anew at every call; 0 for other numbers.
int XbpGetSystemMetrics(int nValue);

// Registers the class function "QVDialog" (QVDialog():new(...) makes and
// initialises a dialog), the dialog's methods and members by name, and the
// public routine "XbpGetSystemMetrics".
void RegisterDialogRoutines();

}  // namespace kalvento::dialogs
