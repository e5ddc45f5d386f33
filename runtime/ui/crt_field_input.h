#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvento::rt::ui {

// A text-mode input screen on the character-cell output device (the
// character-cell window that is the application window, see OutputCrt): text
// fields, each `width` cells wide at a row and column, filled in one after the
// other. Keys are read with Inkey, so they come from the typeahead buffer and
// the keyboard events of the queue, and a window's close callback that feeds a
// key (Page Down) reaches the input as that key.
//
// Keys while the input runs:
//   characters          inserted at the cursor (replacing the character under
//                       it after Insert toggled overwriting); a character that
//                       would push a non-blank one out of the field is refused
//   Left, Right, Home, End   move inside the field (End: after the last
//                       non-blank character)
//   Backspace, Delete   remove the character before or under the cursor
//   Enter, Down, Tab    next field; Enter in the last field ends the input
//   Up                  previous field (Up in the first and Down in the last
//                       field stay where they are)
//   Page Down, Page Up  end the input with the entries kept
//   Esc                 ends the input without them: every field gets back the
//                       value it had when the input started
// Other keys are passed over.
//
// The field being edited shows in the enhanced colour of SetColor, the others
// in the unselected colour; the cursor stands in the edited field. Without a
// character-cell window the input still reads keys and keeps the values; it
// just shows nothing.
//
// Thread-safety: the window layer's thread only, like every window.
class CrtFieldInput {
 public:
  // Adds a field showing `value` (bytes, shown as the window layer decodes
  // them), cut to `width` characters. Answers the field's number, from 0.
  size_t add(int row, int col, int width, std::string_view value = {});
  size_t fieldCount() const { return fields_.size(); }

  // Runs the input until it ends. True when the entries are kept (Page Down,
  // Page Up, Enter in the last field; also when there are no fields), false
  // after Esc. May run again: each run starts in the first field.
  bool read();

  // A field's text, padded with blanks to its width; non-ASCII characters as
  // the window layer encodes an edited text (Windows-1252 unless the field
  // came with UTF-8).
  std::string value(size_t field) const;
  // The key (in Inkey's codes) that ended the last run; 0 before any run.
  int lastKey() const { return lastKey_; }

 private:
  struct Field {
    int row = 0;
    int col = 0;
    int width = 0;
    QString text;  // exactly `width` characters
    std::string original;
  };
  // One key in field `current_`; true when it ends the input.
  bool handleKey(int key);
  void show(size_t field, bool active) const;
  void placeCursor() const;

  std::vector<Field> fields_;
  size_t current_ = 0;
  int cursor_ = 0;
  bool overwrite_ = false;
  bool kept_ = true;
  int lastKey_ = 0;
};

}  // namespace kalvento::rt::ui
