/*
 * Runs CrtFieldInput's editing: add keeps each field's original bytes and a decoded text padded to
 * the width, and read shows all fields, then hands each key from Inkey(0) to handleKey until one
 * ends the run. Every edit keeps the text at exactly the field's width, which End, the full-field
 * test and the cursor bounds rely on. show and placeCursor draw through OutputCrt and do nothing
 * without it.
 */
#include "runtime/ui/crt_field_input.h"

#include <algorithm>

#include "runtime/ui/keyboard.h"
#include "runtime/ui/text_codec.h"
#include "runtime/ui/xbp_crt.h"

namespace kalvento::rt::ui {
namespace {

// Inkey's codes for the keys the input knows.
constexpr int kHome = 1;
constexpr int kPageDown = 3;
constexpr int kRight = 4;
constexpr int kUp = 5;
constexpr int kEnd = 6;
constexpr int kDelete = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kPageUp = 18;
constexpr int kLeft = 19;
constexpr int kInsert = 22;
constexpr int kDown = 24;
constexpr int kEsc = 27;

// Cuts or pads with blanks to exactly `width` characters: Fit("Meier", 3) is "Mei", Fit("Ab", 4)
// is "Ab  ".
QString Fit(QString text, int width) {
  text.truncate(width);
  return text.leftJustified(width, u' ');
}

// Typed characters: the printable part of the Latin-1 range, which holds the
// German letters; larger codes are keys with Alt and the like.
bool IsCharacter(int key) { return key >= 32 && key <= 255 && key != 127; }

}  // namespace

size_t CrtFieldInput::add(int row, int col, int width, std::string_view value) {
  Field f;
  f.row = row;
  f.col = col;
  // A negative width becomes 0, giving an empty field that takes no characters.
  f.width = std::max(width, 0);
  f.original = std::string(value);
  f.text = Fit(DecodeForDisplay(value), f.width);
  fields_.push_back(std::move(f));
  show(fields_.size() - 1, false);
  return fields_.size() - 1;
}

std::string CrtFieldInput::value(size_t field) const {
  const Field& f = fields_.at(field);
  return EncodeEdited(f.text, f.original);
}

bool CrtFieldInput::read() {
  lastKey_ = 0;
  // kept_ starts true, so only Esc discards a run; with no fields the run ends at once and lastKey
  // stays 0.
  kept_ = true;
  if (fields_.empty()) return true;
  current_ = 0;
  cursor_ = 0;
  for (size_t i = 0; i < fields_.size(); ++i) show(i, i == current_);
  placeCursor();
  // The key is stored before it is handled, so lastKey() answers the key that ended the run.
  while (!handleKey(lastKey_ = Inkey(0))) {
  }
  if (!kept_) {
    // Each field is rebuilt from the bytes given to add, so entries kept by an earlier run are
    // undone as well.
    for (Field& f : fields_) f.text = Fit(DecodeForDisplay(f.original), f.width);
  }
  for (size_t i = 0; i < fields_.size(); ++i) show(i, false);
  return kept_;
}

bool CrtFieldInput::handleKey(int key) {
  // fields_ is not empty here: read returns before the loop when it is.
  Field& f = fields_[current_];
  auto moveTo = [this](size_t field) {
    show(current_, false);
    current_ = field;
    cursor_ = 0;
    show(current_, true);
  };
  const bool last = current_ + 1 == fields_.size();
  switch (key) {
    case kPageDown:
    case kPageUp:
      return true;
    case kEsc:
      kept_ = false;
      return true;
    case kEnter:
      if (last) return true;
      moveTo(current_ + 1);
      break;
    case kDown:
    case kTab:
      if (!last) moveTo(current_ + 1);
      break;
    case kUp:
      if (current_ > 0) moveTo(current_ - 1);
      break;
    case kLeft:
      cursor_ = std::max(cursor_ - 1, 0);
      break;
    case kRight:
      // The cursor ranges from 0 to the width, one past the last cell; placeCursor shows that
      // position on the last cell.
      cursor_ = std::min(cursor_ + 1, f.width);
      break;
    case kHome:
      cursor_ = 0;
      break;
    case kEnd: {
      int end = f.width;
      while (end > 0 && f.text[end - 1] == u' ') --end;
      cursor_ = end;
      break;
    }
    case kInsert:
      overwrite_ = !overwrite_;
      break;
    case kBackspace:
      if (cursor_ > 0) {
        --cursor_;
        // Removing shifts the rest left and Fit pads it back: "Abcd" with the cursor at 2 becomes
        // "Acd " with the cursor at 1.
        f.text = Fit(f.text.remove(cursor_, 1), f.width);
      }
      break;
    case kDelete:
      if (cursor_ < f.width) f.text = Fit(f.text.remove(cursor_, 1), f.width);
      break;
    default:
      // A field of width 0 stops here, as the cursor is at least 0, so back() below never sees an
      // empty text.
      if (!IsCharacter(key) || cursor_ >= f.width) break;
      if (overwrite_) {
        f.text[cursor_] = QChar(static_cast<char16_t>(key));
      } else {
        // Inserting shifts the text right, and truncate drops the trailing blank that the check
        // above found.
        if (f.text.back() != u' ') break;  // the field is full
        f.text.insert(cursor_, QChar(static_cast<char16_t>(key)));
        f.text.truncate(f.width);
      }
      // Typing in the last cell leaves the cursor at the width, where further characters are
      // refused.
      ++cursor_;
      break;
  }
  show(current_, true);
  placeCursor();
  return false;
}

void CrtFieldInput::show(size_t field, bool active) const {
  auto crt = OutputCrt();
  if (!crt) return;
  const Field& f = fields_[field];
  ColourSetting colours = OutputColours();
  crt->write(f.row, f.col, f.text.toStdString(), active ? colours.enhanced : colours.unselected);
}

void CrtFieldInput::placeCursor() const {
  if (auto crt = OutputCrt()) {
    const Field& f = fields_[current_];
    // The cursor is held inside the field: width 5 with the cursor at 5 stands at col + 4, width 0
    // at col.
    crt->setCursorPos(f.row, f.col + std::min(cursor_, std::max(f.width - 1, 0)));
  }
}

}  // namespace kalvento::rt::ui
