#pragma once

#include <memory>
#include <optional>

#include "runtime/ui/geometry.h"
#include "runtime/ui/xbp_part.h"
#include "runtime/value.h"

namespace kalvento::rt::ui {

// Windows and controls answering their methods by name (see runtime/methods.h):
// the life cycle (create, configure, destroy with the six optional arguments),
// geometry, visibility, data, the callback slots and cargo as members, and for
// dialogs the title, modal state, drawing area and frame settings.
// Idempotent; call it before code sends messages to parts by name.
void RegisterPartMethods();

// Conversions between the platform's values and the layer's types. A value
// that is no array of two numbers gives std::nullopt.
std::optional<Point> PointOfValue(const Value& v);
std::optional<Size> SizeOfValue(const Value& v);
Value ValueOfPoint(Point p);
Value ValueOfSize(Size s);
// The part held by a value; null for NIL and for objects that are no parts.
std::shared_ptr<XbpPart> PartOfValue(const Value& v);
Value ValueOfPart(const std::shared_ptr<XbpPart>& part);
// {{code, value}, ...} as presentation parameters; NIL gives none.
PresParams PresParamsOfValue(const Value& v);
// The six optional arguments of create and configure.
PartSetup SetupOfArgs(const Args& args);

}  // namespace kalvento::rt::ui
