#pragma once

#include <string>

#include <QString>

#include "runtime/ui/xbp_part.h"

namespace kalvento::rt::ui {

// A multi-line edit holding a text. The text is bytes: it shows decoded (UTF-8
// when valid, else Windows-1252), and getData gives back the very bytes it was
// given unless the user edited the text, which is then encoded as its origin
// was: the same code page, the same line ends, no-break spaces kept
// (EncodeEdited). Showing a new text changes only the part of the document
// that differs from the text shown before, so a long view that gains or
// changes one line is not laid out anew.
class XbpMle : public XbpPart {
 public:
  using XbpPart::XbpPart;
  std::string className() const override { return "XbpMle"; }
  bool isDerivedFrom(std::string_view name) const override;

  bool wordWrap = true;
  bool horizScroll = true;
  bool vertScroll = true;
  bool editable = true;
  // Tab moves the focus on instead of typing a tab character.
  bool ignoreTab = true;

  // Shows the text with the bytes [at, at + length) replaced by `with`: the
  // same as setData with the changed text, but for a UTF-8 text cut at
  // character and line-end boundaries only that part is decoded and the
  // place is found by counting from the last change, so marking lines one
  // after the other in a long view costs little. `at` and `length` are
  // clipped to the text.
  // With the user's edits, the offsets are into the edited text (getData's).
  void replaceText(size_t at, size_t length, std::string_view with);

  // True once the user has changed the text since it was last set (setData or
  // replaceText): getData then gives the edited text, at a cost.
  bool edited() const;

 protected:
  QWidget* buildWidget(QWidget* qtParent) override;
  Value shownValue() const override;
  void showValue(const Value& value) override;

 private:
  std::string original_;
  // The text the document holds, line ends as single line feeds; empty
  // while the widget does not exist.
  QString shownText_;
  // Whether original_ is UTF-8 without a byte order mark, and one place in
  // it whose document position is known (byte offset, position).
  bool plainUtf8_ = false;
  size_t knownByte_ = 0;
  qsizetype knownPosition_ = 0;
};

}  // namespace kalvento::rt::ui
