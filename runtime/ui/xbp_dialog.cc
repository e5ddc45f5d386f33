/*
 * Builds dialog windows and their drawing areas on Qt widgets, and keeps the part's position and
 * size in step with what the window system does. A part's position is measured from the desktop's
 * bottom edge with y upwards, and its size includes the frame. The Qt widget takes top-left
 * coordinates and the inner size; placeWidget converts one way, and windowMoved and windowResized
 * convert the other. DialogWidget reports moves, resizes and activation back to the part through a
 * weak pointer, and resizes and focus go through the application event queue to handleEvent.
 * Created dialogs are listed so that a moving dialog can carry the windows it owns.
 */
#include "runtime/ui/xbp_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "runtime/text.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/presentation.h"
#include "runtime/ui/system_colours.h"
#include "runtime/ui/text_codec.h"
#include "runtime/ui/window_layer.h"
#include "runtime/ui/window_metrics.h"

namespace kalvento::rt::ui {
namespace {

// Weak references to every created dialog, added at the end of create and removed, along with
// expired ones, in destroy; moveOwnedWindows scans them.
std::vector<std::weak_ptr<XbpDialog>>& LiveDialogs() {
  static std::vector<std::weak_ptr<XbpDialog>> dialogs;
  return dialogs;
}

// The Qt side of a dialog: reports what the window system does to it.
class DialogWidget : public QFrame {
 public:
  DialogWidget(QWidget* parent, Qt::WindowFlags flags, std::weak_ptr<XbpDialog> part)
      : QFrame(parent, flags), part_(std::move(part)) {}

 protected:
  // Only a top-level window reports moves to the part.
  void moveEvent(QMoveEvent* event) override {
    QFrame::moveEvent(event);
    if (auto p = part_.lock(); p && isWindow()) p->windowMoved(pos().x(), pos().y());
  }
  // Reported for inner dialogs too, since windowResized re-lays the drawing area before it returns
  // for them.
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    if (auto p = part_.lock()) p->windowResized(width(), height());
  }
  // Only becoming the active top-level window counts. The focus event is posted rather than
  // handled here, so the part handles it from the event queue.
  void changeEvent(QEvent* event) override {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isWindow() || !isActiveWindow()) return;
    if (auto p = part_.lock(); p && p->displayFocusEvents())
      PostAppEvent(kEventSetDisplayFocus, {}, {}, p);
  }

 private:
  // Weak, so the widget never keeps its part alive; events after the part is gone are dropped.
  std::weak_ptr<XbpDialog> part_;
};

}  // namespace

bool XbpIWindow::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpIWindow") || XbpPart::isDerivedFrom(name);
}

QWidget* XbpIWindow::buildWidget(QWidget* qtParent) {
  auto* w = new QWidget(qtParent);
  // The drawing area of an inner window (on a tab page) lets its parent's
  // frame show through until it is given a colour.
  w->setAutoFillBackground(qtParent == nullptr || qtParent->isWindow());
  return w;
}

// The live widget size once the widget is built, else the size asked for.
Size XbpIWindow::currentSize() const {
  if (widget_) return Size{static_cast<double>(widget_->width()), static_cast<double>(widget_->height())};
  return size_;
}

// Negative numbers are system colour indexes, which may not resolve and then change nothing.
// Others hold red in the low byte, green in the next and blue in the third, so 0x0000FF is pure
// red. Turning on auto fill makes the colour show on an inner window that was left transparent.
void XbpIWindow::setColorBG(int colour) {
  if (!widget_) return;
  std::optional<QColor> c =
      colour < 0 ? SystemColour(colour)
                 : QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  if (!c) return;
  widget_->setAutoFillBackground(true);
  QPalette p = widget_->palette();
  p.setColor(QPalette::Window, *c);
  widget_->setPalette(p);
}

// The drawing area exists from construction but gets its widget only in create.
XbpDialog::XbpDialog(std::shared_ptr<XbpPart> parent, std::shared_ptr<XbpPart> owner,
                     std::optional<Point> pos, std::optional<Size> size, PresParams presParams,
                     bool visible)
    : XbpPart(std::move(parent), std::move(owner), pos, size, std::move(presParams), visible),
      drawingArea_(std::make_shared<XbpIWindow>()) {}

bool XbpDialog::isDerivedFrom(std::string_view name) const {
  return EqualsIgnoreCase(name, "XbpDialog") || XbpPart::isDerivedFrom(name);
}

// Parentless or on the desktop means a window of its own; anything else is built as a framed child
// widget.
bool XbpDialog::isTopLevel() const {
  auto parent = setParent();
  return !parent || parent->isDerivedFrom("XbpDesktop");
}

// With the standard metrics this is 6 across and 25 down: FrameTop is the caption 19 plus the
// frame 3 while no window manager frame is known, and FrameBottom is 3.
Size XbpDialog::frameExtra() const {
  // A top-level window without title bar is shown frameless: nothing of its
  // size goes to a frame.
  if (!titleBar) return Size{};
  return Size{2.0 * FrameWidth(), static_cast<double>(FrameTop() + FrameBottom())};
}

// An inner dialog is a plain child frame, a raised panel unless border is 0. A top-level one is a
// normal window when listed in the task list, else a tool window, with only the title-bar buttons
// asked for.
QWidget* XbpDialog::buildWidget(QWidget* qtParent) {
  auto self = std::static_pointer_cast<XbpDialog>(shared_from_this());
  if (!isTopLevel()) {
    auto* w = new DialogWidget(qtParent, Qt::Widget, self);
    w->setFrameStyle(border == 0 ? QFrame::NoFrame : QFrame::Panel | QFrame::Raised);
    return w;
  }
  Qt::WindowFlags flags = taskList ? Qt::Window : Qt::Tool;
  if (!titleBar) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (sysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minButton) flags |= Qt::WindowMinimizeButtonHint;
    if (maxButton) flags |= Qt::WindowMaximizeButtonHint;
  }
  // A helper window (a label, an icon bar) never takes the keyboard from the
  // window it belongs to.
  if (!takesFocus) flags |= Qt::WindowDoesNotAcceptFocus;
  // The window it is transient for: its owner's. A window owned by no window
  // (the desktop stands in while no application window is set) and shown
  // while another window holds the application modal serves that window: it
  // comes up in front of it and takes input, where without a transient parent
  // the window manager would leave it behind the modal window.
  QWidget* ownerWindow = nullptr;
  if (auto owner = setOwner(); owner && owner->widget()) {
    ownerWindow = owner->widget()->window();
  } else if (QWidget* modal = QApplication::activeModalWidget()) {
    ownerWindow = modal->window();
  }
  auto* w = new DialogWidget(ownerWindow, flags, self);
  return w;
}

// XbpPart::create runs with visible_ cleared so the base does not show the window; visible_ is
// restored and show runs last. The minimum size is an outer size, so a top-level dialog loses its
// frame extra before it reaches Qt. The drawing area gets this part as parent before its own
// create, so its widget is built inside this one.
XbpPart& XbpDialog::create() {
  if (status() == kStatusCreate) return *this;
  // The dialog appears only after its drawing area exists.
  bool wasVisible = visible_;
  visible_ = false;
  XbpPart::create();
  visible_ = wasVisible;
  ApplyPresParams(widget_, presParams_);
  if (minSize) {
    Size extra = isTopLevel() ? frameExtra() : Size{};
    widget_->setMinimumSize(static_cast<int>(minSize->width - extra.width),
                            static_cast<int>(minSize->height - extra.height));
  }
  drawingArea_->setParent(shared_from_this());
  drawingArea_->create();
  placeDrawingArea();
  applyModality();
  LiveDialogs().push_back(std::static_pointer_cast<XbpDialog>(shared_from_this()));
  if (visible_) show();
  return *this;
}

// Re-lays the drawing area and re-applies modality after the base has applied changed settings.
XbpPart& XbpDialog::configure() {
  XbpPart::configure();
  placeDrawingArea();
  applyModality();
  return *this;
}

XbpPart& XbpDialog::destroy() {
  std::erase_if(LiveDialogs(), [this](const std::weak_ptr<XbpDialog>& d) {
    auto p = d.lock();
    return !p || p.get() == this;
  });
  return XbpPart::destroy();
}

// Re-enables painting that lockUpdate switched off. A titled top-level window then waits for its
// window manager frame and re-lays itself if that frame differs from the one it was laid out with.
// Always answers true.
bool XbpDialog::show() {
  if (widget_) widget_->setUpdatesEnabled(true);
  XbpPart::show();
  if (widget_ && isTopLevel()) {
    if (titleBar) fitToFrame();
    // A headless platform stacks nothing (and says so for every raise).
    if (!HeadlessWindowSystem()) widget_->raise();
    if (takesFocus) widget_->activateWindow();
  }
  return true;
}

void XbpDialog::applyCaption() {
  if (widget_) widget_->setWindowTitle(DecodeForDisplay(title));
}

void XbpDialog::setTitle(const std::string& newTitle) {
  title = newTitle;
  applyCaption();
}

// placing_ makes windowMoved and windowResized ignore the events this placement itself causes.
// Qt's y is the desktop height less the bottom-up y and the height: on a 768-high desktop, y 100
// and height 300 put the top edge at 368. laidOutExtra_ records the frame extra used, for
// fitToFrame.
void XbpDialog::placeWidget() {
  if (!widget_) return;
  placing_ = true;
  if (isTopLevel()) {
    Size extra = frameExtra();
    laidOutExtra_ = extra;
    double deskHeight = AppDesktop()->currentSize().height;
    widget_->move(static_cast<int>(std::floor(pos_.x)),
                  static_cast<int>(std::floor(deskHeight - pos_.y - size_.height)));
    widget_->resize(std::max(0, static_cast<int>(size_.width - extra.width)),
                    std::max(0, static_cast<int>(size_.height - extra.height)));
  } else {
    XbpPart::placeWidget();
  }
  placing_ = false;
  placeDrawingArea();
}

// A top-level widget already has the inner size, so the area fills it. An inner dialog's area is
// inset by the frame on each side and by caption plus frame at the top.
void XbpDialog::placeDrawingArea() {
  QWidget* area = drawingArea_ ? drawingArea_->widget() : nullptr;
  if (!widget_ || !area) return;
  if (isTopLevel()) {
    area->setGeometry(0, 0, widget_->width(), widget_->height());
  } else {
    // An inner window without border (drawn with no frame) gives its whole
    // inside to the drawing area.
    int frameW = border == 0 ? 0 : FrameWidth();
    int frameH = border == 0 ? 0 : FrameHeight();
    int top = (titleBar ? CaptionHeight() : 0) + frameH;
    area->setGeometry(frameW, top, std::max(0, widget_->width() - 2 * frameW),
                      std::max(0, widget_->height() - top - frameH));
  }
}

// LearnWindowFrame may replace the style metrics with the window manager's real frame. Only if
// that changes the frame extra is the window placed again, and each child of the drawing area is
// set again at its own position so it is placed with the new metrics.
void XbpDialog::fitToFrame() {
  LearnWindowFrame(widget_);
  if (frameExtra() == laidOutExtra_) return;
  placeWidget();
  if (!drawingArea_) return;
  for (const auto& child : drawingArea_->childList()) child->setPos(child->currentPos());
}

Point XbpDialog::currentPos() const { return pos_; }

// Any state other than application modal becomes none; always answers true.
bool XbpDialog::setModalState(int state) {
  modalState_ = state == kModalApplication ? kModalApplication : kModalNone;
  applyModality();
  return true;
}

// Qt applies a modality change only when a window is shown, so a visible window is hidden and
// shown around the change. An unchanged modality returns first, so no hide and show happens then.
void XbpDialog::applyModality() {
  if (!widget_ || !isTopLevel()) return;
  Qt::WindowModality wanted = modalState_ == kModalApplication ? Qt::ApplicationModal : Qt::NonModal;
  if (widget_->windowModality() == wanted) return;
  bool shown = widget_->isVisible();
  if (shown) widget_->hide();
  widget_->setWindowModality(wanted);
  if (shown) widget_->show();
}

// Stops painting while locked; show turns it back on. Always answers true.
bool XbpDialog::lockUpdate(bool lock) {
  if (widget_) widget_->setUpdatesEnabled(!lock);
  return true;
}

// The callback gets the old and new sizes as two-number arrays, then the dialog itself.
void XbpDialog::resize(Size oldSize, Size newSize) {
  if (resizeCallback) {
    resizeCallback({Value(Array{Value(oldSize.width), Value(oldSize.height)}),
                         Value(Array{Value(newSize.width), Value(newSize.height)}),
                         Value(std::static_pointer_cast<Object>(shared_from_this()))});
  }
}

// The dialog's own placement and inner dialogs are ignored. The Qt position turns back into
// bottom-up coordinates: a top edge at 368 on a 768-high desktop with height 300 gives y 100.
// Comparing floored values ignores the fraction placeWidget dropped, so only a real move updates
// pos_ and moves owned windows by the same delta.
void XbpDialog::windowMoved(int qtX, int qtY) {
  if (placing_ || !isTopLevel()) return;
  double deskHeight = AppDesktop()->currentSize().height;
  Point now{static_cast<double>(qtX), deskHeight - qtY - size_.height};
  if (std::floor(now.x) == std::floor(pos_.x) && std::floor(now.y) == std::floor(pos_.y)) return;
  double dx = now.x - pos_.x;
  double dy = now.y - pos_.y;
  pos_ = now;
  moveOwnedWindows(dx, dy);
}

// Qt gives the inner size, so the frame extra is added back to get the outer size: with the
// standard 6 by 25 extra, a 640 by 400 inside is a 646 by 425 dialog. Only a change in whole
// pixels updates size_ and posts the resize.
void XbpDialog::windowResized(int clientWidth, int clientHeight) {
  placeDrawingArea();
  if (placing_ || !isTopLevel()) return;
  Size extra = frameExtra();
  Size now{clientWidth + extra.width, clientHeight + extra.height};
  if (static_cast<int>(now.width) == static_cast<int>(size_.width) &&
      static_cast<int>(now.height) == static_cast<int>(size_.height)) {
    return;
  }
  Size old = size_;
  size_ = now;
  // The callback runs when an event loop hands the event on, not inside Qt's
  // own event handling.
  PostAppEvent(kEventResize, Value(Array{Value(old.width), Value(old.height)}),
               Value(Array{Value(now.width), Value(now.height)}), shared_from_this());
}

// Display focus and resize arrive here from the queue. A malformed size array becomes a zero size,
// and without a widget neither event does anything.
void XbpDialog::handleEvent(int event, const Value& mp1, const Value& mp2) {
  if (event == kEventSetDisplayFocus) {
    if (widget_) setDisplayFocus();
    return;
  }
  if (event == kEventResize) {
    auto sizeOf = [](const Value& v) {
      if (!v.isArray() || v.array().size() < 2) return Size{};
      return Size{v.array()[0].number(), v.array()[1].number()};
    };
    if (widget_) resize(sizeOf(mp1), sizeOf(mp2));
    return;
  }
  XbpPart::handleEvent(event, mp1, mp2);
}

// Only live dialogs that this one owns and that have movewithOwner set are shifted, each by the
// owner's delta from its own current position.
void XbpDialog::moveOwnedWindows(double dx, double dy) {
  for (const auto& weak : LiveDialogs()) {
    auto d = weak.lock();
    if (!d || d.get() == this || !d->movewithOwner) continue;
    if (d->setOwner().get() != this) continue;
    Point p = d->currentPos();
    d->setPos(Point{p.x + dx, p.y + dy});
  }
}

}  // namespace kalvento::rt::ui
