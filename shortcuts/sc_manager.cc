/*
 * Maps the "~" marks in the captions of a window's controls to key codes and actions, and runs an
 * action when its key arrives. InitShortCuts walks the part tree depth first and adds one entry
 * per control whose caption yields a key, choosing the action block by the control's class.
 * HandleShortcut matches incoming keys against that list and runs the first match whose control is
 * visible and enabled. aShortCuts_ is the one shared list: init() discards it, while InitShortCuts
 * and AddShortCut only append to it, so running InitShortCuts twice doubles the entries. The
 * manager is also offered to the runtime as an object whose methods are called by name.
 */
#include "shortcuts/sc_manager.h"

#include <cctype>

#include "runtime/methods.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/app_event.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/key_codes.h"
#include "runtime/ui/part_methods.h"
#include "runtime/ui/xbp_static.h"

namespace kalvento::shortcuts {
namespace {

using rt::ui::XbpPart;

// Yields null when the first argument is missing, is not an object, or is an object that is not a
// part; each action then does nothing.
std::shared_ptr<XbpPart> ControlOf(const rt::Args& args) {
  if (args.empty() || !args[0].isObject()) return nullptr;
  return std::dynamic_pointer_cast<XbpPart>(args[0].object());
}

void Activate(const std::shared_ptr<XbpPart>& o, int event) {
  rt::ui::PostAppEvent(event, rt::Value(), rt::Value(), o);
}

// Selects a radio button and clears the first selected radio button among
// its siblings (the group is the parent's children).
void EnableRadioButton(const std::shared_ptr<XbpPart>& oXbp) {
  // Without a parent, only the button itself is set. Only the first selected sibling is cleared,
  // and that may be oXbp itself, which is set again below.
  if (auto parent = oXbp->setParent()) {
    for (const auto& o : parent->childList()) {
      if (!o->isDerivedFrom("XbpRadioButton")) continue;
      rt::Value v = o->getData();
      if (v.isLogical() && v.logical()) {
        o->setData(rt::Value(false));
        break;
      }
    }
  }
  oXbp->setData(rt::Value(true));
}

// The six actions, by kind of control.
rt::CodeBlock FocusAction() {  // A: text label, focuses the control after it
  // The control passed here is the one after the label in its parent's child list (see
  // InitShortCuts), not the label itself.
  return rt::CodeBlock([](const rt::Args& a) {
    if (auto o = ControlOf(a)) rt::ui::SetAppFocus(o);
    return rt::Value();
  });
}

rt::CodeBlock ButtonAction() {  // B
  return rt::CodeBlock([](const rt::Args& a) {
    if (auto o = ControlOf(a)) {
      rt::ui::SetAppFocus(o);
      Activate(o, rt::ui::kEventActivate);
    }
    return rt::Value();
  });
}

rt::CodeBlock RadioAction() {  // C
  return rt::CodeBlock([](const rt::Args& a) {
    if (auto o = ControlOf(a)) {
      rt::ui::SetAppFocus(o);
      EnableRadioButton(o);
      Activate(o, rt::ui::kEventActivate);
    }
    return rt::Value();
  });
}

rt::CodeBlock CheckBoxAction() {  // D
  return rt::CodeBlock([](const rt::Args& a) {
    if (auto o = ControlOf(a)) {
      rt::ui::SetAppFocus(o);
      rt::Value v = o->getData();
      // Anything but a logical true counts as unchecked, so a nil or numeric value becomes true.
      o->setData(rt::Value(!(v.isLogical() && v.logical())));
      Activate(o, rt::ui::kEventActivate);
    }
    return rt::Value();
  });
}

rt::CodeBlock ThreeStateAction() {  // E
  return rt::CodeBlock([](const rt::Args& a) {
    if (auto o = ControlOf(a)) {
      rt::ui::SetAppFocus(o);
      rt::Value v = o->getData();
      // The value cycles 0, 1, 2, 0: a 2 becomes 0, a non-number counts as 0 and becomes 1, and
      // 1.7 is truncated to 1 and becomes 2.
      int n = v.isNumber() ? static_cast<int>(v.number()) : 0;
      o->setData(rt::Value(n + 1 > 2 ? 0 : n + 1));
      Activate(o, rt::ui::kEventActivate);
    }
    return rt::Value();
  });
}

rt::CodeBlock TabPageAction() {  // F
  return rt::CodeBlock([](const rt::Args& a) {
    if (auto o = ControlOf(a)) {
      rt::ui::SetAppFocus(o);
      Activate(o, rt::ui::kEventTabActivate);
    }
    return rt::Value();
  });
}

// A manager as a value, for the class function called by name.
class SCManagerObject : public rt::Object, public SCManager {
 public:
  std::string className() const override { return "SCManager"; }
};

}  // namespace

std::optional<int> ShortCutKeyOfCaption(const rt::Value& caption) {
  if (!caption.isText()) return std::nullopt;
  const std::string& text = caption.text();
  // Only the first "~" counts, and the byte right after it is the key; a "~" as the last character
  // yields no key.
  size_t pos = text.find('~');
  if (pos == std::string::npos || pos + 1 >= text.size()) return std::nullopt;
  unsigned char c = static_cast<unsigned char>(text[pos + 1]);
  int nC = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
  // Lower case is folded first, so "~k" and "~K" both give nC 75 and the code 327745 + 10 =
  // 327755. Bytes of 128 and above match nothing and give no key.
  if (nC > 64 && nC < 91) return 327745 + nC - 65;
  switch (nC) {
    case 60: return 65569;   // <  Page Up
    case 62: return 65570;   // >  Page Down
    case 91: return 196641;  // [  Shift+Page Up
    case 93: return 196642;  // ]  Shift+Page Down
    case 47: return 589857;  // /  Ctrl+Page Up
    case 92: return 589858;  // \  Ctrl+Page Down
    default: return std::nullopt;
  }
}

std::optional<int> SCManager::CreateShortCut(const XbpPart& o) { return ShortCutKeyOfCaption(o.caption()); }

SCManager& SCManager::init() {
  // Leaves the list unset rather than empty; HandleShortcut and GetShortCut treat both states
  // alike.
  aShortCuts_.reset();
  return *this;
}

SCManager& SCManager::InitShortCuts(XbpPart& oXbp) {
  std::vector<std::shared_ptr<XbpPart>> aChilds = oXbp.childList();
  const size_t lChilds = aChilds.size();
  // Creates the list only if it is unset; an existing list is appended to, not replaced.
  if (!aShortCuts_) aShortCuts_.emplace();
  for (size_t i = 0; i < lChilds; ++i) {
    const std::shared_ptr<XbpPart>& child = aChilds[i];
    // A text label binds its key to the next sibling in the child list, so the control it names
    // must directly follow it; a label that comes last gets no entry. Group boxes and frames get
    // no entry at all. Only the first class that matches, in this order, chooses the action.
    if (child->isDerivedFrom("XbpStatic")) {
      auto* label = static_cast<rt::ui::XbpStatic*>(child.get());
      if (label->type == rt::ui::kStaticText) {
        std::optional<int> key = CreateShortCut(*child);
        if (key && i + 1 < lChilds) AddShortCut(*key, aChilds[i + 1], FocusAction());
      }
    } else if (child->isDerivedFrom("XbpPushButton")) {
      if (auto key = CreateShortCut(*child)) AddShortCut(*key, child, ButtonAction());
    } else if (child->isDerivedFrom("XbpRadioButton")) {
      if (auto key = CreateShortCut(*child)) AddShortCut(*key, child, RadioAction());
    } else if (child->isDerivedFrom("XbpCheckBox")) {
      if (auto key = CreateShortCut(*child)) AddShortCut(*key, child, CheckBoxAction());
    } else if (child->isDerivedFrom("Xbp3State")) {
      if (auto key = CreateShortCut(*child)) AddShortCut(*key, child, ThreeStateAction());
    } else if (child->isDerivedFrom("XbpTabPage")) {
      if (auto key = CreateShortCut(*child)) AddShortCut(*key, child, TabPageAction());
    }
    // Recurses into every child that has children, whatever its class. A container's own entry
    // therefore comes before those of its contents, and both come before the next sibling's entry.
    if (!child->childList().empty()) InitShortCuts(*child);
  }
  return *this;
}

bool SCManager::HandleShortcut(int nKeyCode) {
  if (!aShortCuts_ || aShortCuts_->empty()) return false;
  // Copied, as an action may add entries while it runs.
  std::vector<ShortCut> entries = *aShortCuts_;
  for (const ShortCut& e : entries) {
    // A hidden or disabled match is skipped, so a later entry with the same key can still run. For
    // example, controls on two tab pages may share a letter while only one of them shows.
    if (e.key != nKeyCode || !e.control) continue;
    if (!e.control->IsVisible()) continue;
    if (!e.control->IsEnabled()) continue;
    // The action gets the control as its only argument, and its result is ignored. The first entry
    // that runs ends the search.
    e.action({rt::Value(std::static_pointer_cast<rt::Object>(e.control))});
    return true;
  }
  return false;
}

bool SCManager::AddShortCut(int nKey, std::shared_ptr<XbpPart> oXbp, rt::CodeBlock bBlock) {
  if (!aShortCuts_) aShortCuts_.emplace();
  // Duplicate keys are kept. GetShortCut returns the earliest entry for a key whatever its state.
  aShortCuts_->push_back(ShortCut{nKey, std::move(oXbp), std::move(bBlock)});
  return true;
}

std::shared_ptr<XbpPart> SCManager::GetShortCut(int nKey) const {
  if (!aShortCuts_) return nullptr;
  for (const ShortCut& e : *aShortCuts_) {
    if (e.key == nKey) return e.control;
  }
  return nullptr;
}

namespace {

SCManager& Manager(rt::Object& self) {
  auto* m = dynamic_cast<SCManager*>(&self);
  // Lets the methods run on any object that is an SCManager in C++; any other object raises this
  // runtime error.
  if (m == nullptr) throw rt::RuntimeError("no exported method", self.className() + ":SCManager");
  return *m;
}

int KeyArg(const rt::Args& a) {
  // A missing or non-numeric key becomes 0, and a number is truncated toward zero.
  return !a.empty() && a[0].isNumber() ? static_cast<int>(a[0].number()) : 0;
}

rt::Value NewManager() {
  return rt::Value(std::static_pointer_cast<rt::Object>(std::make_shared<SCManagerObject>()));
}

// The manager's methods by name, for managers and for classes derived from it.
std::vector<rt::MethodEntry> ManagerMethods() {
  return {
      {"init",
       [](rt::Object& s, const rt::Args&) {
         Manager(s).init();
         return rt::Value();
       }},
      {"InitShortCuts",
       [](rt::Object& s, const rt::Args& a) {
         // A missing argument, or one that does not resolve to a part, raises the data type error.
         auto part = a.empty() ? nullptr : rt::ui::PartOfValue(a[0]);
         if (!part) throw rt::RuntimeError("data type error", "InitShortCuts erwartet ein Fenster");
         Manager(s).InitShortCuts(*part);
         return rt::Value();
       }},
      {"HandleShortcut",
       [](rt::Object& s, const rt::Args& a) {
         return rt::Value(Manager(s).HandleShortcut(KeyArg(a)));
       }},
      {"AddShortCut",
       [](rt::Object& s, const rt::Args& a) {
         // A missing or non-block third argument is stored as an empty block.
         rt::CodeBlock block = a.size() > 2 && a[2].isBlock() ? a[2].block() : rt::CodeBlock();
         return rt::Value(Manager(s).AddShortCut(
             KeyArg(a), rt::ui::PartOfValue(a.size() > 1 ? a[1] : rt::Value()), block));
       }},
      {"GetShortCut",
       [](rt::Object& s, const rt::Args& a) {
         return rt::ui::ValueOfPart(Manager(s).GetShortCut(KeyArg(a)));
       }},
  };
}

}  // namespace

void RegisterShortcutRoutines() {
  // Each call to the routine returns a new manager whose list is unset.
  rt::RegisterRoutine("SCManager", [](const rt::Args&) { return NewManager(); });
  rt::RegisterMethods("SCManager", {}, ManagerMethods());
}

}  // namespace kalvento::shortcuts
