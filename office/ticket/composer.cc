// The preview composer: one section at a time, record by record, as the
// register lays out a ticket.
#include "office/ticket/composer.h"

#include "office/ticket/messages.h"
#include "okv/okv.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

using schema::TicketLayoutRecord;

// The banner's top and bottom line, also drawn above and below each block; it is 35 characters
// long, which is the width Measure uses for a block.
constexpr std::string_view kStars = "***********************************";
// Moving y by 60 matches the five banner lines of kLineHeight 12 each.
constexpr int kBannerSpace = 60;
constexpr std::string_view kBanner[] = {
    kStars,
    "***                             ***",
    "***         TQR TICKET          ***",
    "***                             ***",
    kStars,
};
constexpr size_t kWarnBelow = 200;  // longer lines get no warning text appended
// Run stops once order passes 255, before the cast to uint8_t, so the next order read never wraps
// around to 0.
constexpr int kLastOrder = 255;

// Draws one section onto a preview, moving the caller's y below what it drew.
class SectionRenderer {
 public:
  // y_ aliases the caller's y, the bottom of what has been drawn so far, and it carries over into
  // the next section; lineY_ is the top of the line now being drawn.
  SectionRenderer(Preview& preview, const LayoutConfig& config, const PreviewMetrics& metrics, int& y)
      : preview_(preview), config_(config), metrics_(metrics), y_(y), lineY_(y) {}

  // Reads order 0, then 1, 2 and so on; each record is composed onto the current line, and the
  // line is output unless the record continues it.
  void Run(uint8_t section, LayoutSource& source) {
    TicketLayoutRecord record{};
    uint16_t lastFieldId = 0;
    int order = 0;
    uint8_t rc = source.Read(section, 0, record);
    while (rc == OKV_SUCCESS) {
      ++order;
      Act(record);
      lastFieldId = record.fieldId;
      if (record.continuesLine == 0) EndLine(lastFieldId);
      if (order > kLastOrder) break;
      rc = source.Read(section, static_cast<uint8_t>(order), record);
    }
    // A line still waiting for the record that would end it is shown too.
    EndLine(lastFieldId);
    // Taken before CloseRegion clears sideways_, so the warning for an unterminated region can
    // still be raised after the close.
    const bool unterminated = sideways_;
    if (sideways_) CloseRegion();
    if (overflow_) Warn(Msg::SidewaysOverflow);
    if (unterminated) Warn(Msg::SidewaysUnterminated);
    // A missing record is the normal end of a section; any other failure code is reported with its
    // value.
    if (rc != OKV_SUCCESS && rc != OKV_RECORD_NOT_FOUND) {
      preview_.messages.push_back(FormatMessage(Msg::RecordUnreadable, {rc}));
    }
  }

 private:
  void Act(const TicketLayoutRecord& record) {
    const TicketField* field = FieldOf(record.fieldId);
    // Unknown field IDs compose nothing.
    if (field == nullptr) return;
    const PreviewRule rule = RuleFor(*field, config_);
    switch (rule.compose) {
      case Compose::Nothing:
        break;
      case Compose::LabelOnly:
        Append(schema::TextOf(record.label));
        break;
      case Compose::Mask:
        Append(rule.mask);
        break;
      case Compose::LabelAndMask:
        Append(schema::TextOf(record.label));
        Append(rule.mask);
        break;
      case Compose::Block:
        DrawBlock(rule.mask, field->blockLines, record.fieldId);
        break;
      case Compose::StartSideways:
        OpenRegion();
        break;
      case Compose::EndSideways:
        if (sideways_) {
          CloseRegion();
        } else {
          preview_.messages.push_back(MessageText(Msg::SidewaysNotOpen));
        }
        break;
    }
  }

  void Append(std::string_view text) {
    // line_ never grows past kComposedLineLimit, so room cannot underflow; for example, a line of
    // 250 characters keeps only 5 of a 10-character text.
    const size_t room = kComposedLineLimit - line_.size();
    line_.append(text.substr(0, room));
    pending_ = true;
  }

  void EndLine(uint16_t lastFieldId) {
    if (pending_) OutputLine(lastFieldId);
    // Cleared even when nothing was pending, so a record that ends a line without adding text
    // draws nothing.
    line_.clear();
    pending_ = false;
  }

  void OutputLine(uint16_t lastFieldId) {
    if (sideways_) {
      // Lines past the region's allowance are reported, not drawn.
      if (regionLines_ >= kSidewaysLineAllowance) {
        overflow_ = true;
        return;
      }
      ++regionLines_;
    }
    // Lines ending with the dispatch message are limited to 40 characters; any longer line is
    // drawn red, and upright lines shorter than kWarnBelow also get the warning text.
    const size_t limit = lastFieldId == schema::kFieldDispatchMessage ? 40 : schema::kTicketLineWidth;
    std::string text = line_;
    TextColour colour = TextColour::Normal;
    if (line_.size() > limit) {
      colour = TextColour::Red;
      if (!sideways_ && line_.size() < kWarnBelow) text += MessageText(Msg::LineTooLong);
    }
    const size_t length = text.size();
    Draw(std::move(text), colour);
    Advance(length);
  }

  // A sideways line steps left by one line height and may deepen the region; an upright line steps
  // down.
  void Advance(size_t length) {
    if (sideways_) {
      Measure(length);
      x_ -= kLineHeight;
    } else {
      lineY_ += kLineHeight;
      y_ += kLineHeight;
    }
  }

  // A region's y is its top plus the longest text drawn in it.
  void Measure(size_t length) {
    // For example, 35 characters at 7 pixels each gives 245, so y_ becomes the region's top plus
    // 245 for as long as nothing wider is drawn.
    const int width = static_cast<int>(length) * metrics_.sidewaysCharWidth;
    if (width > widest_) {
      widest_ = width;
      y_ = regionTop_ + widest_;
    }
  }

  // Always draws three lines: upright they move y down by 36 pixels, and sideways they add
  // blockLines to the region's count instead.
  void DrawBlock(std::string_view middle, int blockLines, uint16_t fieldId) {
    for (std::string_view text : {kStars, middle, kStars}) {
      Draw(std::string(text), TextColour::Normal);
      if (sideways_) {
        x_ -= kLineHeight;
      } else {
        lineY_ += kLineHeight;
      }
    }
    if (!sideways_) {
      y_ += 3 * kLineHeight;
      return;
    }
    Measure(kStars.size());
    if (regionLines_ < kSidewaysLineAllowance) {
      regionLines_ += blockLines;
    } else {
      overflow_ = true;
    }
    // A block that starts under the allowance but passes it is also flagged, for example 23 lines
    // plus a 3-line block.
    if (regionLines_ > kSidewaysLineAllowance) overflow_ = true;
    if (fieldId == 3) preview_.messages.push_back(MessageText(Msg::SidewaysTaxLines));
    if (fieldId == 4) preview_.messages.push_back(MessageText(Msg::SidewaysFeeLines));
  }

  // A second start while a region is open is reported and ignored, so the region keeps its first
  // top.
  void OpenRegion() {
    if (sideways_) {
      preview_.messages.push_back(MessageText(Msg::SidewaysAlreadyOpen));
      return;
    }
    sideways_ = true;
    x_ = kSidewaysStartX;
    regionTop_ = lineY_ = y_;
    widest_ = 0;
    regionLines_ = 0;
  }

  // lineY_ takes y_, which is the region's top plus its widest text, so the upright text after the
  // region starts below it.
  void CloseRegion() {
    sideways_ = false;
    lineY_ = y_;
    x_ = kLeftMargin;
  }

  // Drawn in red at the current position, and the next line goes below it.
  void Warn(Msg id) {
    Draw(MessageText(id), TextColour::Red);
    y_ += kLineHeight;
    lineY_ = y_;
  }

  // Sideways items take the rotation and the smaller sideways font; the position always comes from
  // x_ and lineY_.
  void Draw(std::string text, TextColour colour) {
    preview_.items.push_back({x_, lineY_, std::move(text), colour, sideways_ ? kSidewaysRotation : 0,
                              sideways_ ? kSidewaysFontHeight : kFontHeight});
  }

  Preview& preview_;
  const LayoutConfig& config_;
  const PreviewMetrics& metrics_;
  int& y_;
  int lineY_;
  int x_ = kLeftMargin;
  std::string line_;
  bool pending_ = false;
  bool sideways_ = false;
  int regionTop_ = 0;
  int widest_ = 0;
  int regionLines_ = 0;
  bool overflow_ = false;
};

// Each section gets a new renderer, so only y carries from one section to the next.
void RenderSection(uint8_t section, LayoutSource& source, const LayoutConfig& config, const PreviewMetrics& metrics,
                   Preview& preview, int& y) {
  SectionRenderer(preview, config, metrics, y).Run(section, source);
}

void RenderBanner(Preview& preview, int& y) {
  int lineY = y;
  for (std::string_view line : kBanner) {
    preview.items.push_back({kLeftMargin, lineY, std::string(line), TextColour::Normal, 0, kFontHeight});
    lineY += kLineHeight;
  }
  // The banner always takes the same 60 pixels.
  y += kBannerSpace;
}

}  // namespace

MemoryLayout::MemoryLayout(std::span<const TicketLayoutRecord> records) {
  for (const TicketLayoutRecord& record : records) Add(record);
}

// try_emplace leaves an existing key alone, so of two records with one key the first one added is
// kept.
void MemoryLayout::Add(const TicketLayoutRecord& record) { records_.try_emplace({record.section, record.order}, record); }

uint8_t MemoryLayout::Read(uint8_t section, uint8_t order, TicketLayoutRecord& record) {
  const auto found = records_.find({section, order});
  // Only an exact (section, order) match is found; there is no next-record lookup.
  if (found == records_.end()) return OKV_RECORD_NOT_FOUND;
  record = found->second;
  return OKV_SUCCESS;
}

Preview ComposePreview(TicketKind kind, LayoutSource& source, const LayoutConfig& config,
                       const PreviewMetrics& metrics) {
  Preview preview;
  preview.kind = kind;
  // Sections stack downward from 0; for a delivery ticket the order is header, banner, trailer,
  // addendum, and TicketKind::None gives no items with bottom 0.
  int y = 0;
  switch (kind) {
    case TicketKind::None:
      break;
    case TicketKind::Delivery:
      RenderSection(schema::kSectionHeader, source, config, metrics, preview, y);
      RenderBanner(preview, y);
      RenderSection(schema::kSectionTrailer, source, config, metrics, preview, y);
      RenderSection(schema::kSectionAddendum, source, config, metrics, preview, y);
      break;
    case TicketKind::Miscellaneous:
      RenderSection(schema::kSectionHeader, source, config, metrics, preview, y);
      RenderSection(schema::kSectionMiscellaneous, source, config, metrics, preview, y);
      break;
    case TicketKind::WillCall:
      RenderSection(schema::kSectionWillCall, source, config, metrics, preview, y);
      break;
  }
  preview.bottom = y;
  return preview;
}

Preview ComposeSection(uint8_t section, LayoutSource& source, const LayoutConfig& config,
                       const PreviewMetrics& metrics) {
  // The kind is left at None because no ticket kind is composed.
  Preview preview;
  int y = 0;
  RenderSection(section, source, config, metrics, preview, y);
  preview.bottom = y;
  return preview;
}

}  // namespace trk::office::ticket
