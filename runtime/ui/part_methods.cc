/*
 * Builds the method tables that let scripted code call window parts by name, and registers them
 * once. Each entry pairs a name with a lambda that checks the receiver's class through As,
 * converts platform Values into the layer's types (points, sizes, setups, presentation
 * parameters), calls the part and wraps the answer back into a Value. Member-style slots come in
 * pairs: the plain name reads, and the name with a leading underscore assigns. Part classes name
 * XbpPart as their base, dialogs add their own table, and Thread gets only cargo.
 */
#include "runtime/ui/part_methods.h"

#include <mutex>

#include "runtime/methods.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/xbp_dialog.h"

namespace kalvento::rt::ui {
namespace {

// A missing argument reads as one shared static NIL, so a method called with fewer arguments sees
// NIL instead of indexing past the end. The returned reference stays valid because the static
// lives for the whole process.
const Value& Arg(const Args& a, size_t i) {
  static const Value kNil;
  return i < a.size() ? a[i] : kNil;
}

// Narrows the receiver to the class a method works on. Any other object gets a "no exported
// method" runtime error whose detail is the receiver's class name, a colon and the method string
// passed in.
template <class T>
T& As(Object& self, const char* method) {
  auto* t = dynamic_cast<T*>(&self);
  if (t == nullptr) throw RuntimeError("no exported method", self.className() + ":" + method);
  return *t;
}

// Answers the receiver itself as a Value, so create, configure and destroy can be chained.
// shared_from_this needs the part to be owned by a shared_ptr already.
Value Self(Object& self) { return ValueOfPart(As<XbpPart>(self, "self").shared_from_this()); }

// A member slot holding a code block: reading answers it (NIL when empty),
// assigning takes a block or NIL.
void BlockMember(std::vector<MethodEntry>& m, const char* name, CodeBlock XbpPart::*slot) {
  m.push_back({name, [slot](Object& s, const Args&) {
                 const CodeBlock& b = As<XbpPart>(s, "block").*slot;
                 return b ? Value(b) : Value();
               }});
  // The setter's name is the member name with "_" in front, e.g. "_keyBoard". Any argument that is
  // not a block, NIL included, clears the slot. The argument is answered, not the stored block.
  m.push_back({std::string("_") + name, [slot](Object& s, const Args& a) {
                 const Value& v = Arg(a, 0);
                 As<XbpPart>(s, "block").*slot = v.isBlock() ? v.block() : CodeBlock();
                 return v;
               }});
}

// These methods are shared by every part class. The BlockMember calls at the end add a reader and
// an underscore setter for each of the five callback slots.
std::vector<MethodEntry> PartMethods() {
  std::vector<MethodEntry> m = {
      {"create",
       [](Object& s, const Args& a) {
         // create and configure take the six optional arguments through SetupOfArgs. They answer
         // the part, not the outcome of the call.
         As<XbpPart>(s, "create").create(SetupOfArgs(a));
         return Self(s);
       }},
      {"configure",
       [](Object& s, const Args& a) {
         As<XbpPart>(s, "configure").configure(SetupOfArgs(a));
         return Self(s);
       }},
      {"destroy",
       [](Object& s, const Args&) {
         As<XbpPart>(s, "destroy").destroy();
         return Self(s);
       }},
      {"status", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "status").status()); }},
      {"show", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "show").show()); }},
      {"hide", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "hide").hide()); }},
      {"isVisible", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "x").IsVisible()); }},
      {"enable", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "enable").enable()); }},
      {"disable", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "x").disable()); }},
      {"isEnabled", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "x").IsEnabled()); }},
      {"currentPos",
       [](Object& s, const Args&) {
         return ValueOfPoint(As<XbpPart>(s, "currentPos").currentPos());
       }},
      {"currentSize",
       [](Object& s, const Args&) {
         return ValueOfSize(As<XbpPart>(s, "currentSize").currentSize());
       }},
      {"setPos",
       [](Object& s, const Args& a) {
         auto p = PointOfValue(Arg(a, 0));
         // A position that is not an array starting with two numbers raises an argument error
         // before the part is touched; setSize does the same for sizes.
         if (!p) throw RuntimeError("argument error", "setPos");
         return Value(As<XbpPart>(s, "setPos").setPos(*p));
       }},
      {"setSize",
       [](Object& s, const Args& a) {
         auto z = SizeOfValue(Arg(a, 0));
         if (!z) throw RuntimeError("argument error", "setSize");
         return Value(As<XbpPart>(s, "setSize").setSize(*z));
       }},
      {"setParent",
       [](Object& s, const Args&) { return ValueOfPart(As<XbpPart>(s, "setParent").setParent()); }},
      {"setOwner",
       [](Object& s, const Args&) { return ValueOfPart(As<XbpPart>(s, "setOwner").setOwner()); }},
      {"childList",
       [](Object& s, const Args&) {
         // Copies the children into a fresh platform array, one part Value each.
         Array children;
         for (const auto& c : As<XbpPart>(s, "childList").childList())
           children.push_back(ValueOfPart(c));
         return Value(std::move(children));
       }},
      {"caption", [](Object& s, const Args&) { return As<XbpPart>(s, "caption").caption(); }},
      {"setCaption",
       [](Object& s, const Args& a) {
         // The raw argument goes on to the part unchecked, and the answer is true whatever the
         // part makes of it.
         As<XbpPart>(s, "setCaption").setCaption(Arg(a, 0));
         return Value(true);
       }},
      {"setData",
       [](Object& s, const Args& a) {
         XbpPart& p = As<XbpPart>(s, "setData");
         // a.empty() separates a call with no argument from a call with NIL. Arg would turn a
         // missing argument into NIL, so the two cases would otherwise look the same.
         return a.empty() ? p.setData() : p.setData(a[0]);
       }},
      {"getData", [](Object& s, const Args&) { return As<XbpPart>(s, "getData").getData(); }},
      {"changed",
       [](Object& s, const Args&) { return Value(As<XbpPart>(s, "changed").changed()); }},
      {"validate", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "x").validate()); }},
      {"undo", [](Object& s, const Args&) { return Value(As<XbpPart>(s, "undo").undo()); }},
      {"isDerivedFrom",
       [](Object& s, const Args& a) {
         const Value& c = Arg(a, 0);
         // The class to test may be given by name or by an object, whose class name is then used;
         // anything else tests the empty name. This runs on any Object, without the part check.
         std::string name = c.isText() ? c.text() : c.isObject() ? c.object()->className() : "";
         return Value(s.isDerivedFrom(name));
       }},
      {"handleEvent",
       [](Object& s, const Args& a) {
         const Value& e = Arg(a, 0);
         // A non-numeric event code is passed on as 0, the two parameters go on unchanged, and the
         // call answers NIL.
         As<XbpPart>(s, "handleEvent")
             .handleEvent(e.isNumber() ? static_cast<int>(e.number()) : 0, Arg(a, 1), Arg(a, 2));
         return Value();
       }},
      {"cargo", [](Object& s, const Args&) { return As<XbpPart>(s, "cargo").cargo; }},
      {"_cargo",
       [](Object& s, const Args& a) { return As<XbpPart>(s, "cargo").cargo = Arg(a, 0); }},
  };
  BlockMember(m, "dataLink", &XbpPart::dataLink);
  BlockMember(m, "validateBlock", &XbpPart::validateBlock);
  BlockMember(m, "keyBoard", &XbpPart::keyboard);
  BlockMember(m, "activate", &XbpPart::activate);
  BlockMember(m, "close", &XbpPart::close);
  return m;
}

// A logical setting of a dialog, read and assigned by name.
void FlagMember(std::vector<MethodEntry>& m, const char* name, bool XbpDialog::*flag) {
  m.push_back(
      {name, [flag](Object& s, const Args&) { return Value(As<XbpDialog>(s, "x").*flag); }});
  m.push_back({std::string("_") + name, [flag](Object& s, const Args& a) {
                 const Value& v = Arg(a, 0);
                 // Unlike the block slots, a setter given anything but a logical raises a data
                 // type error and leaves the flag as it was.
                 if (!v.isLogical()) throw RuntimeError("data type error", "logical expected");
                 As<XbpDialog>(s, "x").*flag = v.logical();
                 return v;
               }});
}

// These are the dialog's own methods, registered for XbpDialog on top of XbpPart's table. The
// FlagMember calls add six logical frame settings as read and assign pairs.
std::vector<MethodEntry> DialogMethods() {
  std::vector<MethodEntry> m = {
      {"drawingArea",
       [](Object& s, const Args&) {
         return ValueOfPart(As<XbpDialog>(s, "drawingArea").drawingArea());
       }},
      {"getTitle", [](Object& s, const Args&) { return Value(As<XbpDialog>(s, "x").getTitle()); }},
      {"setTitle",
       [](Object& s, const Args& a) {
         const Value& t = Arg(a, 0);
         // A title that is not text is set as an empty title.
         As<XbpDialog>(s, "setTitle").setTitle(t.isText() ? t.text() : std::string());
         return Value(true);
       }},
      {"setModalState",
       [](Object& s, const Args& a) {
         const Value& n = Arg(a, 0);
         // A missing or non-numeric modal state is passed on as kModalNone.
         return Value(As<XbpDialog>(s, "x").setModalState(
             n.isNumber() ? static_cast<int>(n.number()) : kModalNone));
       }},
      {"getModalState",
       [](Object& s, const Args&) {
         return Value(As<XbpDialog>(s, "getModalState").getModalState());
       }},
      {"border", [](Object& s, const Args&) { return Value(As<XbpDialog>(s, "border").border); }},
      {"_border",
       [](Object& s, const Args& a) {
         const Value& v = Arg(a, 0);
         // The number is truncated to an int, so 2.7 stores 2.
         As<XbpDialog>(s, "border").border = static_cast<int>(v.number());
         return v;
       }},
  };
  FlagMember(m, "taskList", &XbpDialog::taskList);
  FlagMember(m, "minButton", &XbpDialog::minButton);
  FlagMember(m, "maxButton", &XbpDialog::maxButton);
  FlagMember(m, "sysMenu", &XbpDialog::sysMenu);
  FlagMember(m, "titleBar", &XbpDialog::titleBar);
  FlagMember(m, "movewithOwner", &XbpDialog::movewithOwner);
  return m;
}

}  // namespace

// Only the first two elements are checked, so a longer array is accepted. For example, {10, 20,
// 30} gives the point (10, 20).
std::optional<Point> PointOfValue(const Value& v) {
  if (!v.isArray() || v.array().size() < 2 || !v.array()[0].isNumber() || !v.array()[1].isNumber())
    return std::nullopt;
  return Point{v.array()[0].number(), v.array()[1].number()};
}

std::optional<Size> SizeOfValue(const Value& v) {
  // A size follows the point's rules, with the width first.
  auto p = PointOfValue(v);
  if (!p) return std::nullopt;
  return Size{p->x, p->y};
}

Value ValueOfPoint(Point p) { return Value(Array{Value(p.x), Value(p.y)}); }
Value ValueOfSize(Size s) { return Value(Array{Value(s.width), Value(s.height)}); }

std::shared_ptr<XbpPart> PartOfValue(const Value& v) {
  // NIL and objects that are not parts both give null, so callers treat "not a part" the same as
  // "none".
  if (!v.isObject()) return nullptr;
  return std::dynamic_pointer_cast<XbpPart>(v.object());
}

Value ValueOfPart(const std::shared_ptr<XbpPart>& part) {
  // A null part becomes NIL, so null survives a round trip through PartOfValue.
  return part ? Value(std::static_pointer_cast<Object>(part)) : Value();
}

PresParams PresParamsOfValue(const Value& v) {
  PresParams params;
  if (!v.isArray()) return params;
  for (const Value& pair : v.array()) {
    // Malformed entries are skipped silently, and the code is truncated to an int. For example,
    // {{1, x}, 5, {"a", y}} yields the single parameter (1, x).
    if (!pair.isArray() || pair.array().size() < 2 || !pair.array()[0].isNumber()) continue;
    params.emplace_back(static_cast<int>(pair.array()[0].number()), pair.array()[1]);
  }
  return params;
}

PartSetup SetupOfArgs(const Args& args) {
  PartSetup setup;
  // The argument positions are: 0 parent, 1 owner, 2 position, 3 size, 4 presentation parameters,
  // 5 visibility. Parameters and visibility overwrite PartSetup's defaults only when given with
  // the right type.
  setup.parent = PartOfValue(Arg(args, 0));
  setup.owner = PartOfValue(Arg(args, 1));
  setup.pos = PointOfValue(Arg(args, 2));
  setup.size = SizeOfValue(Arg(args, 3));
  if (Arg(args, 4).isArray()) setup.presParams = PresParamsOfValue(Arg(args, 4));
  if (Arg(args, 5).isLogical()) setup.visible = Arg(args, 5).logical();
  return setup;
}

void RegisterPartMethods() {
  static std::once_flag once;
  // call_once makes the registration run once, even when several threads call this at the same
  // time.
  std::call_once(once, [] {
    RegisterMethods("XbpPart", {}, PartMethods());
    // Every part class answers the part's methods.
    for (const char* cls :
         {"XbpStatic", "XbpSLE", "XbpMLE", "XbpPushButton", "XbpCheckBox", "XbpRadioButton",
          "Xbp3State", "XbpListBox", "XbpTabPage", "XbpIWindow", "XbpCrt", "XbpDesktop"}) {
      // Each listed class gets no methods of its own here, only XbpPart named as its base.
      RegisterMethods(cls, {"XbpPart"}, {});
    }
    RegisterMethods("XbpDialog", {"XbpPart"}, DialogMethods());
    // Thread has no base class. Its only methods are reading and assigning cargo on
    // ThreadObjectData.
    RegisterMethods(
        "Thread", {},
        {{"cargo", [](Object& s, const Args&) { return As<ThreadObjectData>(s, "cargo").cargo; }},
         {"_cargo", [](Object& s, const Args& a) {
            return As<ThreadObjectData>(s, "cargo").cargo = Arg(a, 0);
          }}});
  });
}

}  // namespace kalvento::rt::ui
