#include "runtime/ui/xbp_tab_page.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionTab>
#include <QWidget>
#include <algorithm>

#include "runtime/text.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/presentation.h"
#include "runtime/ui/text_codec.h"

namespace kalvento::rt::ui {
namespace {

// The tab of a page, as assistive technology finds it: a child of the page
// over the tab's rectangle that draws nothing and lets clicks through to the
// page. Its accessible interface (TabAccessible) reads as a page tab with the
// caption as its name; its press action works like a click on the tab.
class TabHandle : public QWidget {
 public:
  TabHandle(QWidget* page, std::weak_ptr<XbpPart> part) : QWidget(page), part_(std::move(part)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  void press() const {
    if (auto part = part_.lock()) PostAppEvent(kEventTabActivate, Value(), Value(), part);
  }
  bool front() const {
    auto part = part_.lock();
    auto* page = dynamic_cast<XbpTabPage*>(part.get());
    return page && !page->minimized();
  }

 private:
  std::weak_ptr<XbpPart> part_;
};

class TabAccessible : public QAccessibleWidget {
 public:
  explicit TabAccessible(TabHandle* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = tab()->front();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) tab()->press();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  TabHandle* tab() const { return static_cast<TabHandle*>(widget()); }
};

QAccessibleInterface* TabAccessibleFactory(const QString&, QObject* object) {
  if (auto* tab = dynamic_cast<TabHandle*>(object)) return new TabAccessible(tab);
  return nullptr;
}

// The Qt side of a page: draws its tab and its frame, and owns exactly the
// tab and the area below the band (its mask), so that the tabs of the pages
// behind it show beside its own and take their clicks. Children live in a
// transparent content widget over the whole page, hidden while the page is
// behind another.
class TabPageWidget : public QWidget {
 public:
  TabPageWidget(QWidget* parent, std::weak_ptr<XbpPart> part)
      : QWidget(parent), part_(part), content_(new QWidget(this)), tab_(new TabHandle(this, part)) {
    setAutoFillBackground(true);
    static const bool factoryInstalled = (QAccessible::installFactory(TabAccessibleFactory), true);
    (void)factoryInstalled;
  }

  QWidget* content() const { return content_; }

  void setTab(const QString& caption, double preOffset, double postOffset, int height) {
    caption_ = caption;
    preOffset_ = preOffset;
    postOffset_ = postOffset;
    tabHeight_ = std::max(0, height);
    layoutPage();
    update();
  }

  // The name the tab reads as.
  void setTabName(const QString& name) { tab_->setAccessibleName(name); }

  void setFront(bool front) {
    front_ = front;
    content_->setVisible(front);
    update();
  }

  QRect tabRect() const {
    int left = qRound(width() * preOffset_ / 100.0);
    int right = qRound(width() * (100.0 - postOffset_) / 100.0);
    return QRect(left, 0, std::max(0, right - left), tabHeight_);
  }

  void layoutPage() {
    content_->setGeometry(rect());
    tab_->setGeometry(tabRect());
    tab_->raise();
    QRegion owned(tabRect());
    owned += QRect(0, tabHeight_, width(), std::max(0, height() - tabHeight_));
    setMask(owned);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    layoutPage();
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && tabRect().contains(event->position().toPoint())) {
      if (auto part = part_.lock()) PostAppEvent(kEventTabActivate, Value(), Value(), part);
      event->accept();
      return;
    }
    QWidget::mousePressEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect tab = tabRect();
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, tabHeight_, width(), std::max(0, height() - tabHeight_));
    frame.shape = QTabBar::RoundedNorth;
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    frame.tabBarRect = tab;
    frame.selectedTabRect = front_ ? tab : QRect();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);

    // The front tab is drawn over the frame's top line: tab and page are one.
    // The style draws a selected tab taller than its rectangle; what it
    // draws below the frame's line would lie as a block over the page.
    QStyleOptionTab option;
    option.initFrom(this);
    option.rect = front_ ? tab.adjusted(0, 0, 0, frame.lineWidth) : tab;
    painter.save();
    painter.setClipRect(option.rect);
    option.shape = QTabBar::RoundedNorth;
    option.position = QStyleOptionTab::OnlyOneTab;
    option.state &= ~QStyle::State_HasFocus;
    if (front_) option.state |= QStyle::State_Selected;
    style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, this);
    painter.restore();

    // The caption, underline included, fits the tab: a font too high for it
    // is drawn smaller.
    QFont font = this->font();
    const int room = tab.height() - 2;
    for (int pixels = QFontInfo(font).pixelSize(); QFontMetrics(font).height() + 1 > room && pixels > 6;) {
      font.setPixelSize(--pixels);
    }
    painter.setFont(font);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&painter, tab.adjusted(2, 1, -2, 0), flags, option.palette, isEnabled(),
                          caption_, QPalette::WindowText);
  }

 private:
  std::weak_ptr<XbpPart> part_;
  QWidget* content_;
  TabHandle* tab_;
  QString caption_;
  double preOffset_ = 0;
  double postOffset_ = 80;
  int tabHeight_ = 15;
  bool front_ = true;
};

TabPageWidget* PageWidget(QWidget* w) { return static_cast<TabPageWidget*>(w); }

}  // namespace

bool XbpTabPage::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpTabPage") || XbpPart::isDerivedFrom(name);
}

QWidget* XbpTabPage::buildWidget(QWidget* qtParent) {
  auto* page = new TabPageWidget(qtParent, shared_from_this());
  ApplyPresParams(page, presParams_);
  content_ = page->content();
  return page;
}

QWidget* XbpTabPage::childArea() const { return content_; }

XbpPart& XbpTabPage::create() {
  if (status() == kStatusCreate) return *this;
  XbpPart::create();
  // The first page of a parent stays in front; a later one goes behind it.
  std::shared_ptr<XbpPart> front;
  if (auto parent = setParent()) {
    for (const auto& sibling : parent->childList()) {
      auto* page = dynamic_cast<XbpTabPage*>(sibling.get());
      if (page && page != this && page->widget() && !page->minimized_) front = sibling;
    }
  }
  if (front) {
    widget_->stackUnder(front->widget());
    minimized_ = true;
  }
  showFront(!minimized_);
  return *this;
}

void XbpTabPage::applyCaption() {
  PageWidget(widget_)->setTab(caption_.isText() ? CaptionForDisplay(caption_.text()) : QString(),
                              preOffset, postOffset, tabHeight);
  PageWidget(widget_)->setTabName(caption_.isText() ? CaptionForReading(caption_.text()) : QString());
}

void XbpTabPage::placeWidget() {
  XbpPart::placeWidget();
  // A hidden widget hears of its new size only when shown: the children
  // placed meanwhile need their area now.
  if (widget_) PageWidget(widget_)->layoutPage();
}

void XbpTabPage::showFront(bool front) {
  if (widget_) PageWidget(widget_)->setFront(front);
}

bool XbpTabPage::maximize() {
  if (auto parent = setParent()) {
    for (const auto& sibling : parent->childList()) {
      auto* page = dynamic_cast<XbpTabPage*>(sibling.get());
      if (page && page != this) page->minimize();
    }
  }
  minimized_ = false;
  showFront(true);
  if (widget_) widget_->raise();
  return true;
}

bool XbpTabPage::minimize() {
  minimized_ = true;
  showFront(false);
  return true;
}

void XbpTabPage::onActivate(const Value&) { maximize(); }

}  // namespace kalvento::rt::ui
