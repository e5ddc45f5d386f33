#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/db/dbf_header.h"
#include "runtime/value.h"

namespace kalvento::rt::db {

// Field values to and from the field texts of a record image, for every type
// but memos (whose text lives elsewhere in each store). Pure; thread-safe.

// The value of field `f` whose text is `raw` (C N F L D). For a text that is
// no value of its type: nothing, and `fault` says what is wrong, the text
// quoted ("keine Zahl: \"1 2\"").
std::optional<Value> DecodePlainField(const FieldInfo& f, std::string_view raw,
                                      std::string* fault);

// Writes `value` as field `f`'s text into `out` (f.length bytes). A value of
// the wrong type, or a number too wide for the field, is a RuntimeError naming
// the field, and `out` stays as it was. An empty memo is written as blanks;
// the reference of any other memo is the store's (EncodeMemoReference).
void EncodePlainField(const FieldInfo& f, const Value& value, char* out);

// Writes a memo field's reference `number` (a DBT block, or a store's own
// number) as the field's ten characters, right-aligned.
void EncodeMemoReference(uint32_t number, char* out);

// A field's text for a message: quoted, bytes that would not show as hex.
std::string QuotedFieldText(std::string_view raw);

}  // namespace kalvento::rt::db
