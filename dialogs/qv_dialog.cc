#include "dialogs/qv_dialog.h"

#include <cctype>
#include <cstdlib>

#include "dialogs/dialog_settings.h"
#include "runtime/db/table_functions.h"
#include "runtime/runtime_error.h"
#include "runtime/text.h"
#include "runtime/ui/desktop.h"
#include "runtime/ui/focus.h"
#include "runtime/ui/part_methods.h"
#include "runtime/ui/thread_object.h"
#include "runtime/ui/window_metrics.h"

namespace kalvento::dialogs {
namespace {

namespace db = rt::db;
namespace ui = rt::ui;

// Dialog border style 10 of the window layer's numbering (set unless the
// series is "F").
constexpr int kBorderStyle = 10;

// The number a font text starts with ("10.Arial" gives 10), 0 when it starts
// with none; leading blanks are passed over.
double LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t start = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  if (i == start) return 0;
  return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The font of a new dialog: the using code's cBfont when it starts with a
// number above 5, else one by the desktop width.
std::string ChooseFont(const std::optional<std::string>& cBfont, double nBSb) {
  if (cBfont && LeadingNumber(*cBfont) > 5) return TrimRight(*cBfont);
  if (nBSb > 1200) return "12.Arial";
  if (nBSb > 1000) return "10.Arial";
  if (nBSb > 750) return "8.Arial";
  return "7.Arial";
}

rt::CodeBlock DefaultTitleBlock() {  // {|obj| obj:getTitle() }
  return rt::CodeBlock([](const rt::Args& a) {
    auto dlg =
        a.empty() ? nullptr : std::dynamic_pointer_cast<ui::XbpDialog>(ui::PartOfValue(a[0]));
    if (!dlg) throw rt::RuntimeError("no exported method", "getTitle");
    return rt::Value(dlg->getTitle());
  });
}

}  // namespace

std::shared_ptr<QVDialog> QVDialog::New(std::shared_ptr<XbpPart> oParent,
                                        std::shared_ptr<XbpPart> oOwner, std::optional<Point> aPos,
                                        std::optional<Size> aSize, PresParams* aPParam,
                                        std::optional<bool> lVisible) {
  auto dlg = std::make_shared<QVDialog>();
  dlg->init(std::move(oParent), std::move(oOwner), aPos, aSize, aPParam, lVisible);
  return dlg;
}

QVDialog::QVDialog() : newTitle(DefaultTitleBlock()) { wantDisplayFocusEvents(); }

bool QVDialog::isDerivedFrom(std::string_view name) const {
  return rt::EqualsIgnoreCase(name, "QVDialog") || rt::EqualsIgnoreCase(name, "SCManager") ||
         XbpDialog::isDerivedFrom(name);
}

rt::Value QVDialog::self() { return ui::ValueOfPart(shared_from_this()); }

QVDialog& QVDialog::init(std::shared_ptr<XbpPart> oParent, std::shared_ptr<XbpPart> oOwner,
                         std::optional<Point> aPos, std::optional<Size> aSize, PresParams* aPParam,
                         std::optional<bool> lVisible) {
  bool visible = lVisible.value_or(true);
  if (!oParent) oParent = ui::SetAppWindow();
  // An empty array is replaced by a new one, so only a caller's non-empty
  // array receives the font.
  PresParams ownParams;
  PresParams& params = aPParam && !aPParam->empty() ? *aPParam : ownParams;
  double nBSb = ui::AppDesktop()->currentSize().width;

  DialogSettings& settings = DialogSettingsScope::Current();
  settings.cFont = ChooseFont(settings.cBfont, nBSb);
  params.emplace_back(ui::kPPFont, rt::Value(settings.cFont));

  if (!aPos) {
    Size aPSize = oParent->currentSize();
    aSize = Size{100, 100};
    aPos = Point{(aPSize.width - 100) / 2, (aPSize.height - 100) / 2};
  }

  // The base's init: what its constructor would have taken.
  parent_ = oParent;
  owner_ = oOwner;
  pos_ = *aPos;
  posGiven_ = true;
  size_ = aSize.value_or(Size{});
  presParams_ = params;
  visible_ = visible;

  taskList = true;
  minSize = Size{400, 300};
  movewithOwner = false;
  minButton = true;
  maxButton = true;
  if (settings.cSerieBM != "F") {
    border = kBorderStyle;
    sysMenu = false;
  }

  aData1 = rt::Value(rt::Array{});
  aData2 = rt::Value(rt::Array{});
  area_ = 0;
  editControls_.clear();
  appendControls_.clear();
  keyControls_.clear();
  std::weak_ptr<XbpPart> weak = weak_from_this();
  keyboardBlock_ =
      rt::CodeBlock([weak](const rt::Args& a) {  // {|nKey,x,obj| ::keyHandler(nKey, obj)}
        auto dlg = std::static_pointer_cast<QVDialog>(weak.lock());
        if (!dlg) return rt::Value();
        int nKey = !a.empty() && a[0].isNumber() ? static_cast<int>(a[0].number()) : 0;
        dlg->keyHandler(nKey, a.size() > 2 ? ui::PartOfValue(a[2]) : nullptr);
        return dlg->self();
      });
  appendMode_ = false;
  newTitle = DefaultTitleBlock();
  return *this;
}

XbpPart& QVDialog::create() {
  XbpDialog::create();
  appendMode_ = db::Eof();
  area_ = db::Select();
  close = rt::CodeBlock([](const rt::Args& a) {  // {|mp1,mp2,obj| obj:destroy() }
    if (auto part = a.size() > 2 ? ui::PartOfValue(a[2]) : nullptr) part->destroy();
    return rt::Value();
  });
  // A dialog over an empty work area has nothing to be told about.
  if (db::Used()) db::DbRegisterClient(self());
  readMetrics();
  ui::ThreadObject()->cargo = self();
  return *this;
}

XbpPart& QVDialog::configure() {
  bool lRegister = area_ != db::Select();
  XbpDialog::configure();
  if (lRegister && area_ != 0) {
    int current = db::Select();
    db::DbSelectArea(rt::Value(area_));
    if (db::Used()) db::DbDeRegisterClient(self());
    db::DbSelectArea(rt::Value(current));
  }
  area_ = db::Select();
  appendMode_ = db::Eof();
  if (lRegister && db::Used()) db::DbRegisterClient(self());
  editControls_.clear();
  appendControls_.clear();
  keyControls_.clear();
  return *this;
}

XbpPart& QVDialog::destroy() {
  if (status() == ui::kStatusInit) return *this;
  hide();
  rt::Value me = self();
  if (db::Used()) db::DbDeRegisterClient(me);
  // Also leave the bound area when another one is current, so that a
  // destroyed dialog is not told about that area's moves any more.
  int current = db::Select();
  if (area_ != 0 && area_ != current) {
    db::DbSelectArea(rt::Value(area_));
    if (db::Used()) db::DbDeRegisterClient(me);
    db::DbSelectArea(rt::Value(current));
  }
  XbpDialog::destroy();
  area_ = 0;
  appendMode_ = false;
  editControls_.clear();
  appendControls_.clear();
  newTitle = DefaultTitleBlock();
  return *this;
}

void QVDialog::resize(Size aSizeOld, Size aSizeNew) {
  readMetrics();
  XbpDialog::resize(aSizeOld, aSizeNew);
}

void QVDialog::readMetrics() {
  nHeightTitlebar = XbpGetSystemMetrics(4);
  nHeightMenubar = XbpGetSystemMetrics(15);
  nWidthBorder = XbpGetSystemMetrics(7);
  nHeightBorder = XbpGetSystemMetrics(8);
}

int XbpGetSystemMetrics(int nValue) { return ui::SystemMetric(nValue); }

}  // namespace kalvento::dialogs
