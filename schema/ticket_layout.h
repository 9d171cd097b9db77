// The ticket layout record ("CfgTkt.zdb"): one record per printed field of a
// ticket, grouped into five sections.
//
// Contract:
//  - TicketLayoutRecord is the record exactly as stored: 41 bytes, packed, no
//    gaps; its key is the section byte followed by the order byte, compared as a
//    fixed byte string, so a section's records are contiguous in key order.
//  - `order` counts from 0 within a section; people see and type it as
//    "Order #" = order + 1.
//  - `label` is text[36]: read it with TextOf, never past its field (a stored
//    label may lack its NUL).
//  - Every writer value-initialises a record ({}), so unused bytes are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "schema/catalogue.h"

namespace trk::schema {

enum TicketSection : uint8_t {
  kSectionAddendum = 1,
  kSectionTrailer = 2,
  kSectionHeader = 4,
  kSectionMiscellaneous = 8,
  kSectionWillCall = 16,
};

// The field IDs the layout logic acts on by number.
inline constexpr uint16_t kLastTicketFieldId = 98;
inline constexpr uint16_t kFieldDispatchMessage = 64;  // 40 characters of data, never a label
inline constexpr uint16_t kFieldStartSideways = 80;
inline constexpr uint16_t kFieldEndSideways = 81;

inline constexpr size_t kTicketLabelSize = 36;   // text[36]: at most 35 characters
inline constexpr int kTicketLineWidth = 35;      // characters on a printed ticket line

#pragma pack(push, 1)
struct TicketLayoutRecord {  // "CfgTkt.zdb"
  uint8_t section;
  uint8_t order;
  uint16_t fieldId;
  char label[kTicketLabelSize];
  uint8_t continuesLine;  // 1: the next field of the section continues this ticket line
};
#pragma pack(pop)

static_assert(sizeof(TicketLayoutRecord) == EntryOf(FileIndex::CfgTkt).recordSize);
static_assert(KeyOf(FileIndex::CfgTkt, 0).offset == offsetof(TicketLayoutRecord, section) &&
              KeyOf(FileIndex::CfgTkt, 0).length == 2 && offsetof(TicketLayoutRecord, order) == 1);
static_assert(KeyOf(FileIndex::CfgTkt, 0).type == OKV_KEY_BYTES);
static_assert(offsetof(TicketLayoutRecord, fieldId) == 2 && offsetof(TicketLayoutRecord, label) == 4);
static_assert(offsetof(TicketLayoutRecord, continuesLine) == 40);

}  // namespace trk::schema
