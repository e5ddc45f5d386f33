// QVDialog made by its class name and answering its methods and exported
// members by name.
#include "dialogs/qv_dialog.h"
#include "runtime/methods.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "runtime/ui/part_methods.h"

namespace kalvento::dialogs {
namespace {

namespace ui = rt::ui;
using rt::Args;
using rt::MethodEntry;
using rt::Object;
using rt::Value;

// Missing arguments read as NIL; the static kNil gives a reference that outlives the call, so
// callers may keep the reference.
const Value& Arg(const Args& a, size_t i) {
  static const Value kNil;
  return i < a.size() ? a[i] : kNil;
}

// Every method entry reaches the dialog through this cast; an object of another class gives the
// runtime error "no exported method", naming its class followed by ":QVDialog".
QVDialog& Dlg(Object& self) {
  auto* d = dynamic_cast<QVDialog*>(&self);
  if (d == nullptr) throw rt::RuntimeError("no exported method", self.className() + ":QVDialog");
  return *d;
}

// Methods that answer the dialog hand back a value of the same shared object, so calls can be
// chained; this needs the dialog to be owned by a shared_ptr, as the class function below makes
// it.
Value SelfOf(Object& self) { return ui::ValueOfPart(Dlg(self).shared_from_this()); }

// An unset metric is answered as NIL, a set one as its number.
Value OptionalNumber(const std::optional<int>& n) { return n ? Value(*n) : Value(); }

// init's six arguments taken from values. A non-empty presentation array of
// the caller receives the font pair, as the caller's array does.
void InitFromArgs(QVDialog& dlg, const Args& a) {
  // `given` counts the entries the caller passed; init may append to `params`, and only what it
  // appends is copied back below.
  PresParams params = ui::PresParamsOfValue(Arg(a, 4));
  size_t given = params.size();
  dlg.init(ui::PartOfValue(Arg(a, 0)), ui::PartOfValue(Arg(a, 1)), ui::PointOfValue(Arg(a, 2)),
           ui::SizeOfValue(Arg(a, 3)), &params,
           Arg(a, 5).isLogical() ? std::optional<bool>(Arg(a, 5).logical()) : std::nullopt);
  // Only entries after the caller's own are copied: with two entries given and the font pair
  // appended, `params` has three, so i = 2 pushes {15, font} into the caller's array. An empty or
  // missing array receives nothing.
  if (given > 0 && Arg(a, 4).isArray()) {
    for (size_t i = given; i < params.size(); ++i)
      Arg(a, 4).array().push_back(Value(rt::Array{Value(params[i].first), params[i].second}));
  }
}

// A member of any value: reading answers it, "_name" assigns it.
void ValueMember(std::vector<MethodEntry>& m, const char* name, Value QVDialog::*member) {
  // Reading answers the member's value; assigning through "_name" stores the first argument and
  // answers it.
  m.push_back({name, [member](Object& s, const Args&) { return Dlg(s).*member; }});
  m.push_back({std::string("_") + name,
               [member](Object& s, const Args& a) { return Dlg(s).*member = Arg(a, 0); }});
}

void MetricMember(std::vector<MethodEntry>& m, const char* name,
                  std::optional<int> QVDialog::*member) {
  m.push_back({name, [member](Object& s, const Args&) { return OptionalNumber(Dlg(s).*member); }});
  // A non-number assigned clears the metric to NIL, yet the setter still answers the value it was
  // given.
  m.push_back({std::string("_") + name, [member](Object& s, const Args& a) {
                 const Value& v = Arg(a, 0);
                 Dlg(s).*member =
                     v.isNumber() ? std::optional<int>(static_cast<int>(v.number())) : std::nullopt;
                 return v;
               }});
}

void WindowMember(std::vector<MethodEntry>& m, const char* name,
                  std::shared_ptr<ui::XbpDialog> QVDialog::*member) {
  m.push_back({name, [member](Object& s, const Args&) { return ui::ValueOfPart(Dlg(s).*member); }});
  m.push_back({std::string("_") + name, [member](Object& s, const Args& a) {
                 // A value that is no dialog window leaves the member null, while the setter
                 // answers the value it was given.
                 Dlg(s).*member =
                     std::dynamic_pointer_cast<ui::XbpDialog>(ui::PartOfValue(Arg(a, 0)));
                 return Arg(a, 0);
               }});
}

// The name table for the dialog: life cycle, binding, structure and bar methods, then the
// accessors built by the helpers below.
std::vector<MethodEntry> DialogMethods() {
  std::vector<MethodEntry> m = {
      {"init",
       [](Object& s, const Args& a) {
         InitFromArgs(Dlg(s), a);
         return SelfOf(s);
       }},
      {"create",
       [](Object& s, const Args& a) {
         // ui::SetupOfArgs turns the caller's arguments into the base's setup form, so the base
         // overload made visible by the using declaration is the one called.
         Dlg(s).create(ui::SetupOfArgs(a));
         return SelfOf(s);
       }},
      {"configure",
       [](Object& s, const Args& a) {
         Dlg(s).configure(ui::SetupOfArgs(a));
         return SelfOf(s);
       }},
      {"destroy",
       [](Object& s, const Args&) {
         Dlg(s).destroy();
         return SelfOf(s);
       }},
      {"resize",
       [](Object& s, const Args& a) {
         auto old = ui::SizeOfValue(Arg(a, 0));
         auto now = ui::SizeOfValue(Arg(a, 1));
         // A size argument that is missing or not a size becomes a default Size.
         Dlg(s).resize(old.value_or(Size{}), now.value_or(Size{}));
         return SelfOf(s);
       }},
      {"addEditControl",
       [](Object& s, const Args& a) {
         Dlg(s).addEditControl(ui::PartOfValue(Arg(a, 0)));
         return SelfOf(s);
       }},
      {"addAppendControl",
       [](Object& s, const Args& a) {
         Dlg(s).addAppendControl(ui::PartOfValue(Arg(a, 0)));
         return SelfOf(s);
       }},
      {"addKeyControl",
       [](Object& s, const Args& a) {
         Dlg(s).addKeyControl(ui::PartOfValue(Arg(a, 0)));
         return SelfOf(s);
       }},
      {"notify",
       [](Object& s, const Args& a) {
         const Value& e = Arg(a, 0);
         const Value& k = Arg(a, 1);
         // A non-number event or kind becomes 0; notify acts only on event 1049600, so such a call
         // does nothing.
         Dlg(s).notify(e.isNumber() ? static_cast<int>(e.number()) : 0,
                       k.isNumber() ? static_cast<int>(k.number()) : 0, Arg(a, 2));
         return SelfOf(s);
       }},
      {"readData",
       [](Object& s, const Args&) {
         Dlg(s).readData();
         // readData answers NIL rather than the dialog, unlike the other life-cycle methods.
         return Value();
       }},
      {"validateAll", [](Object& s, const Args&) { return Value(Dlg(s).validateAll()); }},
      {"writeData", [](Object& s, const Args&) { return Value(Dlg(s).writeData()); }},
      {"isIndexUnique",
       [](Object& s, const Args& a) {
         const Value& n = Arg(a, 0);
         return Value(Dlg(s).isIndexUnique(
             n.isNumber() ? std::optional<int>(static_cast<int>(n.number())) : std::nullopt,
             Arg(a, 1)));
       }},
      {"StrukturErweiterung",
       [](Object& s, const Args& a) {
         // Each field is an array of name, type, length and decimals; one with fewer than four
         // entries is an "argument error" before the table is touched. A second argument that is
         // no array gives an empty field list.
         std::vector<QVDialog::NewField> fields;
         if (Arg(a, 1).isArray()) {
           for (const Value& f : Arg(a, 1).array()) {
             const rt::Array& d = f.array();
             if (d.size() < 4) throw rt::RuntimeError("argument error", "StrukturErweiterung");
             fields.push_back({d[0].text(), d[1].text(), static_cast<int>(d[2].number()),
                               static_cast<int>(d[3].number())});
           }
         }
         Dlg(s).StrukturErweiterung(Arg(a, 0).text(), fields, static_cast<int>(Arg(a, 2).number()));
         return SelfOf(s);
       }},
      {"AddLabel",
       [](Object& s, const Args& a) {
         // A caption that is not text becomes the empty string.
         Dlg(s).AddLabel(Arg(a, 0).isText() ? Arg(a, 0).text() : std::string());
         return SelfOf(s);
       }},
      {"AddIconBar",
       [](Object& s, const Args&) {
         Dlg(s).AddIconBar();
         return SelfOf(s);
       }},
      {"setDisplayFocus",
       [](Object& s, const Args&) {
         Dlg(s).setDisplayFocus();
         return SelfOf(s);
       }},
      {"keyHandler",
       [](Object& s, const Args& a) {
         const Value& k = Arg(a, 0);
         Dlg(s).keyHandler(k.isNumber() ? static_cast<int>(k.number()) : 0,
                           ui::PartOfValue(Arg(a, 1)));
         return SelfOf(s);
       }},
      {"area", [](Object& s, const Args&) { return Value(Dlg(s).area()); }},
      {"newTitle", [](Object& s, const Args&) { return Value(Dlg(s).newTitle); }},
      {"_newTitle",
       [](Object& s, const Args& a) {
         // Only a code block is accepted, since readData calls newTitle with the dialog after
         // every load.
         if (!Arg(a, 0).isBlock()) throw rt::RuntimeError("data type error", "newTitle");
         Dlg(s).newTitle = Arg(a, 0).block();
         return Arg(a, 0);
       }},
      {"currentControl",
       [](Object& s, const Args&) { return ui::ValueOfPart(Dlg(s).currentControl); }},
      {"_currentControl",
       [](Object& s, const Args& a) {
         Dlg(s).currentControl = ui::PartOfValue(Arg(a, 0));
         return Arg(a, 0);
       }},
  };
  // Plain value members each get a reader and a "_" writer.
  for (auto [name, member] : {std::pair{"contextMenu", &QVDialog::contextMenu},
                              {"windowMenu", &QVDialog::windowMenu},
                              {"seekOrder", &QVDialog::seekOrder},
                              {"seekExpr", &QVDialog::seekExpr},
                              {"seekFields", &QVDialog::seekFields},
                              {"seekTitle", &QVDialog::seekTitle},
                              {"cFont", &QVDialog::cFont},
                              {"aData1", &QVDialog::aData1},
                              {"aData2", &QVDialog::aData2},
                              {"oToolBar", &QVDialog::oToolBar},
                              {"oStatusBar", &QVDialog::oStatusBar},
                              {"rtfMle", &QVDialog::rtfMle},
                              {"oHelp", &QVDialog::oHelp}}) {
    ValueMember(m, name, member);
  }
  // The window metrics are optional numbers, read as NIL until set.
  for (auto [name, member] : {std::pair{"nHeightTitlebar", &QVDialog::nHeightTitlebar},
                              {"nHeightMenubar", &QVDialog::nHeightMenubar},
                              {"nWidthBorder", &QVDialog::nWidthBorder},
                              {"nHeightBorder", &QVDialog::nHeightBorder}}) {
    MetricMember(m, name, member);
  }
  WindowMember(m, "oLabel", &QVDialog::oLabel);
  WindowMember(m, "oIconBar", &QVDialog::oIconBar);
  return m;
}

}  // namespace

// The part methods and shortcut routines are registered first, as the QVDialog table names
// XbpDialog and SCManager as its parents.
void RegisterDialogRoutines() {
  ui::RegisterPartMethods();
  shortcuts::RegisterShortcutRoutines();
  rt::RegisterMethods("QVDialog", {"XbpDialog", "SCManager"}, DialogMethods());
  // QVDialog():new(...) makes a dialog and runs init with the arguments; creating the window is
  // left to the caller.
  rt::RegisterClassFunction("QVDialog", [](const Args& a) {
    auto dlg = std::make_shared<QVDialog>();
    InitFromArgs(*dlg, a);
    return ui::ValueOfPart(dlg);
  });
  rt::RegisterRoutine("XbpGetSystemMetrics", [](const Args& a) {
    const Value& n = Arg(a, 0);
    // A non-number argument becomes 0, which XbpGetSystemMetrics answers with the desktop's width.
    return Value(XbpGetSystemMetrics(n.isNumber() ? static_cast<int>(n.number()) : 0));
  });
}

}  // namespace kalvento::dialogs
