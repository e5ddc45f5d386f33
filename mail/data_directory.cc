#include "mail/data_directory.h"

#include "runtime/db/table_functions.h"
#include "tables/table_open.h"

namespace kalvento::mail {
namespace {

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

void ReadDataDirectory(DispatcherContext& ctx) {
  rt::db::DbSelectArea(rt::Value("9"));
  tables::DBaufmachen("mwstdat", std::nullopt, "S");
  if (rt::db::IsFieldVar("datver")) {
    rt::Value field = rt::db::FieldGet(rt::db::FieldPos("datver"));
    ctx.cDatver = TrimRight(field.isText() ? field.text() : std::string());
  } else {
    ctx.cDatver = TrimRight(ctx.cDatver);
  }
  rt::db::DbCloseArea();
}

void RefreshDataDirectory(DispatcherContext& ctx) {
  if (ctx.readDataDirectory) {
    ctx.readDataDirectory(ctx);
  } else {
    ReadDataDirectory(ctx);
  }
}

}  // namespace kalvento::mail
