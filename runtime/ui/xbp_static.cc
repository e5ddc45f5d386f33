#include "runtime/ui/xbp_static.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "runtime/text.h"
#include "runtime/ui/presentation.h"
#include "runtime/ui/text_codec.h"

namespace kalvento::rt::ui {
namespace {

// A text label that underlines the caption's shortcut letter ("&" marks it,
// "&&" is an ampersand). QLabel shows the mark only with a buddy, and a buddy
// would take the Alt key that belongs to the window's shortcut manager.
class CaptionLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    QMargins m = contentsMargins();
    return fontMetrics().size(Qt::TextShowMnemonic, text()) +
           QSize(m.left() + m.right() + 2 * margin(), m.top() + m.bottom() + 2 * margin());
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption opt;
    opt.initFrom(this);
    int flags = static_cast<int>(alignment()) | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &opt, this)) flags |= Qt::TextHideMnemonic;
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, r, flags, opt.palette, isEnabled(), text(), foregroundRole());
  }
};

}  // namespace

bool XbpStatic::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpStatic") || XbpPart::isDerivedFrom(name);
}

QWidget* XbpStatic::buildWidget(QWidget* qtParent) {
  QWidget* w = nullptr;
  if (type == kStaticGroupBox) {
    w = new QGroupBox(qtParent);
  } else if (type == kStaticText) {
    auto* label = new CaptionLabel(qtParent);
    label->setTextFormat(Qt::PlainText);
    w = label;
  } else {
    auto* frame = new QFrame(qtParent);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    w = frame;
  }
  ApplyPresParams(w, presParams_);
  return w;
}

void XbpStatic::applyCaption() {
  if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
    label->setText(caption_.isText() ? CaptionForDisplay(caption_.text()) : QString());
    if (autoSize) {
      label->adjustSize();
      size_ = Size{static_cast<double>(label->width()), static_cast<double>(label->height())};
    }
  } else if (auto* box = qobject_cast<QGroupBox*>(widget_.data())) {
    // No key belongs to a group box's title: nothing is underlined (Qt would
    // take an "&" as its own shortcut).
    QString title = caption_.isText() ? DecodeForDisplay(caption_.text()) : QString();
    box->setTitle(title.remove('~').replace("&", "&&"));
  }
}

}  // namespace kalvento::rt::ui
