#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/ui/xbp_dialog.h"
#include "runtime/ui/xbp_mle.h"
#include "runtime/ui/xbp_push_button.h"

namespace kalvento::mail {

// The window the editor window and the message window share: a dialog on the
// desktop owned by `owner`, of the given outer size, listed in the task bar,
// without minimise and maximise buttons, centred on the desktop; a text view
// bound to `working` (reading the view stores its text there) and an OK button
// that takes the view's text, without leading blanks, into `working` and posts
// the close event. Layout offsets scale with desktop width / 800.
//
// Built invisible; the caller shows it and runs it. The text view is created
// and filled between pauses of a hundredth of a second.
struct TextWindow {
  std::shared_ptr<rt::ui::XbpDialog> dialog;
  std::shared_ptr<rt::ui::XbpMle> view;
  std::shared_ptr<rt::ui::XbpPushButton> ok;
};

// What the windows built on it may set differently: the scale of the layout
// offsets (by default desktop width / 800) and the text view's font.
struct TextWindowLook {
  std::optional<double> scale;
  std::string font = "10.Times New Roman";
};

TextWindow BuildTextWindow(std::shared_ptr<std::string> working, const std::string& title,
                           std::shared_ptr<rt::ui::XbpPart> owner, int nXsize, int nYsize,
                           const TextWindowLook& look = {});

// k × scale with the fraction dropped, as layout offsets are computed.
double Scaled(double k, double scale);

// The data link of a view bound to a text: without argument it answers the
// text, with one it stores it.
rt::CodeBlock TextLink(std::shared_ptr<std::string> text);

// True for the window itself and every part inside it.
bool IsPartOf(const rt::ui::XbpPart* part, const rt::ui::XbpPart* window);

// The text without its leading blanks.
std::string LTrim(std::string_view text);

}  // namespace kalvento::mail
