#include "runtime/ui/xbp_mle.h"

#include <algorithm>
#include <utility>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "runtime/text.h"
#include "runtime/ui/presentation.h"
#include "runtime/ui/text_codec.h"

namespace kalvento::rt::ui {
namespace {

// The text as the document holds it: CR LF and lone CR end a line as LF does.
QString AsDocumentText(const std::string& bytes) {
  QString text = DecodeForDisplay(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

// Replaces the document's text `before` by `after`, touching only the part
// between their common beginning and common end.
void ReplaceChangedPart(QTextDocument* doc, const QString& before, const QString& after) {
  qsizetype head = 0;
  const qsizetype shorter = std::min(before.size(), after.size());
  while (head < shorter && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  // Never split a surrogate pair.
  if (head > 0 && after[head - 1].isHighSurrogate()) --head;
  if (tail > 0 && after[after.size() - tail].isLowSurrogate()) --tail;
  QTextCursor cursor(doc);
  cursor.setPosition(static_cast<int>(head));
  cursor.setPosition(static_cast<int>(before.size() - tail), QTextCursor::KeepAnchor);
  cursor.insertText(after.mid(head, after.size() - tail - head));
}

}  // namespace

bool XbpMle::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpMle") || XbpPart::isDerivedFrom(name);
}

QWidget* XbpMle::buildWidget(QWidget* qtParent) {
  auto* edit = new QPlainTextEdit(qtParent);
  edit->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  edit->setHorizontalScrollBarPolicy(horizScroll && !wordWrap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  edit->setVerticalScrollBarPolicy(vertScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  edit->setReadOnly(!editable);
  edit->setTabChangesFocus(ignoreTab);
  edit->setFocusPolicy(Qt::StrongFocus);
  ApplyPresParams(edit, presParams_);
  shownText_ = AsDocumentText(original_);
  edit->setPlainText(shownText_);
  edit->document()->setModified(false);
  return edit;
}

Value XbpMle::shownValue() const {
  auto* edit = qobject_cast<QPlainTextEdit*>(widget_.data());
  if (!edit || !edit->document()->isModified()) return Value(original_);
  // The document's own text: its plain-text form would turn no-break spaces
  // into blanks.
  QString text = edit->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return Value(EncodeEdited(text, original_));
}

void XbpMle::showValue(const Value& value) {
  original_ = value.isText() ? value.text() : std::string();
  auto* edit = qobject_cast<QPlainTextEdit*>(widget_.data());
  if (!edit) return;
  QString next = AsDocumentText(original_);
  QTextDocument* doc = edit->document();
  if (doc->isModified()) {
    // The user's edits are not what shownText_ says: start afresh.
    edit->setPlainText(next);
  } else {
    // The change is the program's, not the user's: nothing to undo to.
    doc->setUndoRedoEnabled(false);
    ReplaceChangedPart(doc, shownText_, next);
    doc->setUndoRedoEnabled(true);
    edit->moveCursor(QTextCursor::Start);
  }
  shownText_ = std::move(next);
  doc->setModified(false);
}

}  // namespace kalvento::rt::ui
