#include "runtime/ui/xbp_push_button.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <optional>

#include "runtime/text.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/presentation.h"
#include "runtime/ui/text_codec.h"

namespace kalvento::rt::ui {
namespace {

// A push button whose caption always fits it: a caption wider than the
// button (a long word on a button laid out for a small desktop) is drawn in
// a smaller size of the button's font instead of being cut at both ends.
class CaptionButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

  // The font the caption is drawn in when it fits; set by the presentation.
  void fitCaption() {
    if (!wanted_) wanted_ = font();
    QFont f = *wanted_;
    const int room = width() - 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) - 2;
    for (int pixels = QFontInfo(f).pixelSize();
         pixels > 6 && QFontMetrics(f).size(Qt::TextShowMnemonic, text()).width() > room;) {
      f.setPixelSize(--pixels);
    }
    fitting_ = true;
    setFont(f);
    fitting_ = false;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    fitCaption();
  }
  void changeEvent(QEvent* event) override {
    // A font given from outside (the presentation) is the one to fit from.
    if (event->type() == QEvent::FontChange && !fitting_) {
      wanted_ = font();
      QPushButton::changeEvent(event);
      fitCaption();
      return;
    }
    QPushButton::changeEvent(event);
  }

 private:
  std::optional<QFont> wanted_;
  bool fitting_ = false;
};

}  // namespace

bool XbpPushButton::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpPushButton") || XbpPart::isDerivedFrom(name);
}

QWidget* XbpPushButton::buildWidget(QWidget* qtParent) {
  auto* button = new CaptionButton(qtParent);
  button->setAutoDefault(false);
  button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  ApplyPresParams(button, presParams_);
  std::weak_ptr<XbpPart> self = shared_from_this();
  QObject::connect(button, &QPushButton::clicked, [self] {
    if (auto part = self.lock()) PostAppEvent(kEventActivate, Value(), Value(), part);
  });
  return button;
}

void XbpPushButton::applyCaption() {
  auto* button = static_cast<CaptionButton*>(widget_.data());
  button->setText(caption_.isText() ? CaptionForDisplay(caption_.text()) : QString());
  // The underline shows the shortcut; the key itself belongs to the window's
  // shortcut manager, not to Qt.
  button->setShortcut(QKeySequence());
  static_cast<CaptionButton*>(button)->fitCaption();
}

}  // namespace kalvento::rt::ui
