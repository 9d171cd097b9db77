// Builds ticket layout records for tests: a section written as a list of
// fields, numbered from order 0.
#pragma once

#include <cstring>
#include <string_view>
#include <vector>

#include "schema/records.h"
#include "schema/ticket_layout.h"

namespace trk::office::ticket::testing {

struct Field {
  uint16_t id;
  std::string_view label = {};
  bool last = true;  // ends its ticket line
};

inline schema::TicketLayoutRecord Record(uint8_t section, uint8_t order, const Field& field) {
  schema::TicketLayoutRecord record{};
  record.section = section;
  record.order = order;
  record.fieldId = field.id;
  schema::SetText(record.label, field.label);
  record.continuesLine = field.last ? 0 : 1;
  return record;
}

inline std::vector<schema::TicketLayoutRecord> Section(uint8_t section, std::initializer_list<Field> fields) {
  std::vector<schema::TicketLayoutRecord> records;
  uint8_t order = 0;
  for (const Field& field : fields) records.push_back(Record(section, order++, field));
  return records;
}

}  // namespace trk::office::ticket::testing
