/*
 * Builds the dialog the editor and message windows share, plus the small helpers it uses. The
 * dialog is created and centred first, because the view's height and the button's place are read
 * from its drawing area. The view then reads the shared string through TextLink. The OK button
 * writes the trimmed view text back into that same string and posts the close event for the
 * caller's event loop.
 */
#include "mail/text_window.h"

#include <algorithm>

#include "runtime/clock.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/screen_center.h"

namespace kalvento::mail {
namespace {

using rt::ui::Point;
using rt::ui::Size;

}  // namespace

// The cast to long long drops the fraction toward zero: Scaled(70, 1.7075) is 119.525, cut to 119.
double Scaled(double k, double scale) {
  return static_cast<double>(static_cast<long long>(k * scale));
}

rt::CodeBlock TextLink(std::shared_ptr<std::string> text) {
  // The block holds the shared string, so the link keeps it alive as long as the view keeps the
  // link. A non-text argument stores the empty string and is still answered.
  return rt::CodeBlock([text](const rt::Args& args) -> rt::Value {
    if (args.empty() || args[0].isNil()) return rt::Value(*text);
    *text = args[0].isText() ? args[0].text() : std::string();
    return args[0];
  });
}

bool IsPartOf(const rt::ui::XbpPart* part, const rt::ui::XbpPart* window) {
  // Walks up the parent chain; p holds each parent so the raw pointer stays valid while it is
  // compared. A null part answers false.
  for (std::shared_ptr<rt::ui::XbpPart> p; part; part = (p = part->setParent()).get()) {
    if (part == window) return true;
  }
  return false;
}

std::string LTrim(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return std::string(text.substr(i));
}

TextWindow BuildTextWindow(std::shared_ptr<std::string> working, const std::string& title,
                           std::shared_ptr<rt::ui::XbpPart> owner, int nXsize, int nYsize,
                           const TextWindowLook& look) {
  // With a desktop 1600 wide and no scale set, nV is 2.0, so every layout offset doubles.
  const double nV = look.scale ? *look.scale : rt::ui::AppDesktop()->currentSize().width / 800.0;
  TextWindow w;
  w.dialog = std::make_shared<rt::ui::XbpDialog>(rt::ui::AppDesktop(), owner, std::nullopt,
                                                 Size{static_cast<double>(nXsize), static_cast<double>(nYsize)},
                                                 rt::ui::PresParams{}, false);
  w.dialog->title = title;
  w.dialog->taskList = true;
  w.dialog->minButton = false;
  w.dialog->maxButton = false;
  w.dialog->create();
  rt::ui::ScreenCenter(*w.dialog, true);

  auto area = w.dialog->drawingArea();
  // The view's top edge stays below the title bar: a frame higher than the
  // layout counts with (a small desktop, a window manager's frame) takes the
  // difference from the view's height, not from its first line.
  const double viewHeight =
      std::min(nYsize - Scaled(70, nV),
               area->currentSize().height - Scaled(40, nV) - Scaled(5, nV));
  rt::Sleep(1);
  w.view = std::make_shared<rt::ui::XbpMle>(
      area, nullptr, Point{Scaled(30, nV), Scaled(40, nV)},
      Size{nXsize - Scaled(60, nV), viewHeight},
      rt::ui::PresParams{{rt::ui::kPPFont, rt::Value(look.font)}, {rt::ui::kPPForeground, rt::Value(-47)}});
  w.view->wordWrap = true;
  w.view->horizScroll = false;
  w.view->dataLink = TextLink(working);
  w.view->create();
  rt::Sleep(1);
  w.view->setData();
  rt::Sleep(1);

  const double buttonWidth = Scaled(72, nV);
  const double areaWidth = area->currentSize().width;
  // Centred across the drawing area: an area 400 wide with nV 1 puts the 72-wide button at x =
  // 164.
  w.ok = std::make_shared<rt::ui::XbpPushButton>(area, nullptr, Point{(areaWidth - buttonWidth) / 2, Scaled(12, nV)},
                                                 Size{buttonWidth, Scaled(24, nV)});
  w.ok->setCaption(rt::Value("OK"));
  w.ok->tabStop = true;
  // Held weakly so the button's action does not keep the view alive; once the view is gone, the
  // action only posts the close event.
  std::weak_ptr<rt::ui::XbpMle> view = w.view;
  w.ok->activate = rt::CodeBlock([working, view](const rt::Args&) -> rt::Value {
    if (auto v = view.lock()) {
      rt::Value text = v->getData();
      *working = LTrim(text.isText() ? text.text() : std::string());
    }
    rt::ui::PostAppEvent(rt::ui::kEventClose);
    return rt::Value();
  });
  w.ok->create();
  rt::ui::SetAppFocus(w.view);
  return w;
}

}  // namespace kalvento::mail
