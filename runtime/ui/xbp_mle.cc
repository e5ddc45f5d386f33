#include "runtime/ui/xbp_mle.h"

#include <algorithm>
#include <utility>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include "runtime/code_page.h"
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

// The number of document characters that UTF-8 bytes become: one per
// character, two for one past U+FFFF, none for the LF of a CR LF.
qsizetype DocumentLength(std::string_view utf8) {
  qsizetype n = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
    if (c == '\n' && i > 0 && utf8[i - 1] == '\r') --n;
  }
  return n;
}

bool IsContinuation(std::string_view text, size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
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

bool XbpMle::edited() const {
  auto* edit = qobject_cast<QPlainTextEdit*>(widget_.data());
  return edit && edit->document()->isModified();
}

void XbpMle::replaceText(size_t at, size_t length, std::string_view with) {
  auto* edit = qobject_cast<QPlainTextEdit*>(widget_.data());
  const bool userEdited = edited();
  if (!userEdited) {
    at = std::min(at, original_.size());
    length = std::min(length, original_.size() - at);
  }
  const size_t end = at + length;
  // The quick way needs a plain UTF-8 text that stays so and cuts that split
  // neither a character nor a CR LF.
  const bool quick = edit && plainUtf8_ && !userEdited && IsUtf8(with) &&
                     !IsContinuation(original_, at) && !IsContinuation(original_, end) &&
                     !(at > 0 && original_[at - 1] == '\r') &&
                     !(end < original_.size() && original_[end] == '\n') &&
                     !(!with.empty() && (with.front() == '\n' || with.back() == '\r'));
  if (!quick) {
    // Offsets into the text as the user left it, when edited: getData's.
    std::string changed = userEdited ? shownValue().text() : original_;
    at = std::min(at, changed.size());
    length = std::min(length, changed.size() - at);
    changed.replace(at, length, with);
    showValue(Value(std::move(changed)));
    return;
  }
  if (at < knownByte_) knownByte_ = 0, knownPosition_ = 0;
  const qsizetype position =
      knownPosition_ + DocumentLength(std::string_view(original_).substr(knownByte_, at - knownByte_));
  const qsizetype removed = DocumentLength(std::string_view(original_).substr(at, length));
  QString inserted = AsDocumentText(std::string(with));
  original_.replace(at, length, with);
  shownText_.replace(position, removed, inserted);
  knownByte_ = at + with.size();
  knownPosition_ = position + inserted.size();

  QTextDocument* doc = edit->document();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  cursor.setPosition(static_cast<int>(position));
  cursor.setPosition(static_cast<int>(position + removed), QTextCursor::KeepAnchor);
  cursor.insertText(inserted);
  doc->setUndoRedoEnabled(true);
  edit->moveCursor(QTextCursor::Start);
  doc->setModified(false);
}

void XbpMle::showValue(const Value& value) {
  original_ = value.isText() ? value.text() : std::string();
  plainUtf8_ = IsUtf8(original_) && !original_.starts_with("\xEF\xBB\xBF");
  knownByte_ = 0;
  knownPosition_ = 0;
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
