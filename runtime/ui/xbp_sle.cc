/*
 * Backs the single-line edit with a QLineEdit that shows the held text without its trailing
 * blanks. It hands back either the held text untouched or the typed text padded again. buildWidget
 * and showValue both clear the edit's modified flag after filling it, and shownValue relies on
 * that flag to tell the two cases apart.
 */
#include "runtime/ui/xbp_sle.h"

#include <QLineEdit>

#include "runtime/text.h"
#include "runtime/ui/presentation.h"
#include "runtime/ui/text_codec.h"

namespace kalvento::rt::ui {

namespace {

// The text without the blanks that pad it to its field's length: what the
// user sees and types behind.
QString WithoutPadding(std::string_view text) {
  QString shown = DecodeForDisplay(text);
  qsizetype end = shown.size();
  while (end > 0 && shown[end - 1] == u' ') --end;
  shown.truncate(end);
  return shown;
}

}  // namespace

bool XbpSLE::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpSLE") || XbpPart::isDerivedFrom(name);
}

QWidget* XbpSLE::buildWidget(QWidget* qtParent) {
  auto* edit = new QLineEdit(qtParent);
  if (bufferLength > 0) edit->setMaxLength(bufferLength);
  edit->setReadOnly(!editable);
  edit->setFocusPolicy(Qt::StrongFocus);
  ApplyPresParams(edit, presParams_);
  edit->setText(WithoutPadding(original_));
  edit->setModified(false);
  return edit;
}

Value XbpSLE::shownValue() const {
  auto* edit = qobject_cast<QLineEdit*>(widget_.data());
  if (!edit || !edit->isModified()) return Value(original_);
  std::string typed = EncodeEdited(edit->text(), original_);
  // This only pads and never cuts. A 10-byte original whose edit encodes to 3 bytes gets 7 blanks
  // appended; a longer typed text keeps its length.
  if (typed.size() < original_.size()) typed.resize(original_.size(), ' ');
  return Value(std::move(typed));
}

void XbpSLE::showValue(const Value& value) {
  original_ = value.isText() ? value.text() : std::string();
  if (auto* edit = qobject_cast<QLineEdit*>(widget_.data())) {
    edit->setText(WithoutPadding(original_));
    edit->setModified(false);
  }
}

}  // namespace kalvento::rt::ui
