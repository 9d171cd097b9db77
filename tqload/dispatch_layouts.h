// The four layouts of a dispatch line as data (internal to the library).
//
// A layout is the list of a line's fields from field 4 on (field_rows.h), and
// a row of its own for the end-of-record field (the one ended by CR or LF).
// One interpreter (DispatchLines::HandleField) reads every layout.
//
// A new dispatch field is a new row in its layout's table; a new kind of field
// is a FieldKind and one case of the interpreter.
#pragma once

#include <span>
#include <string_view>

#include "tqload/field_rows.h"

namespace trk::tqload {

struct DispatchLayout {
  std::string_view name;
  std::span<const FieldRow> fields;  // from field 4 on
  FieldRow endOfRecord;
};

// The row that reads field `number` (from 4 on) of a layout under the open gates,
// and in `index` the field's place within the row; null past the last row.
const FieldRow* FindDispatchRow(const DispatchLayout& layout, uint16_t openGates, uint32_t number, uint32_t& index);

const DispatchLayout& StandardLayout();     // types 2-5, 43-46; features 0 and 3-7
const DispatchLayout& RidgewayLayout();     // types 2-5, 43-46; feature 1
const DispatchLayout& CorlanLayout();       // types 2-5, 43-46; feature 2
const DispatchLayout& HaldenPryceLayout();  // types 25-28

}  // namespace trk::tqload
