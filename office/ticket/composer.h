// The ticket preview composer: a section's layout records and the Config
// switches in, positioned text items out (with colour, rotation and font
// height), plus the messages the person is to be shown. The Qt view, the
// printer and the PDF export only paint what it returns.
//
// Contract:
//  - Pure: reads records only through the LayoutSource it is given, keeps no
//    state between calls, never throws. Any record bytes are accepted: labels
//    are read within their field, unknown field IDs compose nothing, a
//    section ends at its first missing order and after order 255.
//  - Coordinates are pixels of the preview surface, y growing downward. An
//    item's (x, y) is the top-left corner of its first character cell; a
//    sideways item (rotation 270, counter-clockwise as on the ticket) reads
//    downward from (x, y) with its character cells to the left of x.
//  - A sideways region that a section leaves open is closed at the section's
//    end: its warning and everything after it are drawn upright.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "office/ticket/field_table.h"
#include "schema/ticket_layout.h"

namespace trk::office::ticket {

enum class TicketKind : uint8_t { None, Delivery, Miscellaneous, WillCall };

// Where the composer reads records, by exact key (section, order).
class LayoutSource {
 public:
  virtual ~LayoutSource() = default;
  // An OKV result code: 0 with the record filled, OKV_RECORD_NOT_FOUND when
  // there is none, any other code for a failed read.
  virtual uint8_t Read(uint8_t section, uint8_t order, schema::TicketLayoutRecord& record) = 0;
};

// Layout records held in memory; of two records with one key the first counts.
class MemoryLayout final : public LayoutSource {
 public:
  MemoryLayout() = default;
  explicit MemoryLayout(std::span<const schema::TicketLayoutRecord> records);
  void Add(const schema::TicketLayoutRecord& record);
  uint8_t Read(uint8_t section, uint8_t order, schema::TicketLayoutRecord& record) override;

 private:
  std::map<std::pair<uint8_t, uint8_t>, schema::TicketLayoutRecord> records_;
};

enum class TextColour : uint8_t { Normal, Red };

struct PreviewItem {
  int x = 0;
  int y = 0;
  std::string text;
  TextColour colour = TextColour::Normal;
  int rotation = 0;     // 0 upright, 270 sideways
  int fontHeight = 16;  // character cell height in pixels
  bool operator==(const PreviewItem&) const = default;
};

// The metrics of the font the preview is painted with.
struct PreviewMetrics {
  int sidewaysCharWidth = 7;  // advance of one character of the sideways font
};

struct Preview {
  TicketKind kind = TicketKind::None;
  std::vector<PreviewItem> items;
  std::vector<std::string> messages;  // in the order they arose
  int bottom = 0;                     // y below everything drawn
};

// The geometry of the preview.
inline constexpr int kLeftMargin = 120;
inline constexpr int kSidewaysStartX = 400;
inline constexpr int kLineHeight = 12;
inline constexpr int kFontHeight = 16;
inline constexpr int kSidewaysFontHeight = 14;
inline constexpr int kSidewaysRotation = 270;
inline constexpr int kSidewaysLineAllowance = 24;  // lines of one sideways region
inline constexpr size_t kComposedLineLimit = 255;  // characters composed into one line

Preview ComposePreview(TicketKind kind, LayoutSource& source, const LayoutConfig& config,
                       const PreviewMetrics& metrics = {});

// One section alone, from y = 0 (what a ticket kind is made of).
Preview ComposeSection(uint8_t section, LayoutSource& source, const LayoutConfig& config,
                       const PreviewMetrics& metrics = {});

}  // namespace trk::office::ticket
