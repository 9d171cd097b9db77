// The preview composer, by tables of layouts: what each layout draws, where,
// in which colour, and what it reports.
#include "office/ticket/composer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "office/ticket/tests/layout_builder.h"
#include "okv/okv.h"

namespace trk::office::ticket {
namespace {

using schema::kSectionAddendum;
using schema::kSectionHeader;
using schema::kSectionMiscellaneous;
using schema::kSectionTrailer;
using schema::kSectionWillCall;
using testing::Field;
using testing::Section;

const std::string kWarning = " The text for this line may be too long to fit on the ticket";
const std::string kOverflow = "The number of lines printing sideways exceeds the maximum allowance.";
const std::string kUnterminated = "The sideways printing was not properly terminated.";
// Pixels per character passed to the composer. The sideways test's 70 is 10 characters times 7.
constexpr int kCharWidth = 7;

// Composes one section from an in-memory layout. The default section, header, is section 4, the
// value the tests pass to Section().
Preview Compose(const std::vector<schema::TicketLayoutRecord>& records, LayoutConfig config = {},
                uint8_t section = kSectionHeader) {
  MemoryLayout layout(records);
  return ComposeSection(section, layout, config, {kCharWidth});
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Compares text and colour only, leaving positions to other tests.
struct Line {
  std::string text;
  TextColour colour = TextColour::Normal;
  bool operator==(const Line&) const = default;
};

std::vector<Line> LinesOf(const Preview& preview) {
  std::vector<Line> lines;
  for (const PreviewItem& item : preview.items) lines.push_back({item.text, item.colour});
  return lines;
}

// Lets gtest print a Line readably when an expectation fails.
void PrintTo(const Line& line, std::ostream* out) {
  *out << '"' << line.text << '"' << (line.colour == TextColour::Red ? " red" : "");
}

struct LineCase {
  const char* name;
  std::vector<schema::TicketLayoutRecord> layout;
  std::vector<Line> expected;
};

// Line composition and fitting: the 35-character width, field 64's 40, the
// warning, continued lines and the fields that compose nothing.
TEST(ComposerLines, ComposeAndFitLinesAsTheRegisterPrintsThem) {
  // In these cases, a false third value in a field keeps the next field on the same line. Expected
  // results include: 26 + 10 = 36 characters is red; "12345" plus field 5's 35 X's gives 40, red
  // without field 64; and "A" plus field 64's 40 gives 41, red.
  const LineCase cases[] = {
      {"35 characters fit", Section(4, {{0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"}}),
       {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678"}}},
      {"36 characters are red with the warning",
       Section(4, {{0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", false}, {0, "0123456789"}}),
       {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789" + kWarning, TextColour::Red}}},
      {"field 64 ends its line with 40 characters", Section(4, {{64, "ignored"}}), {{Repeat('X', 40)}}},
      {"40 characters not ended by field 64 are red", Section(4, {{0, "12345", false}, {5}}),
       {{"12345" + Repeat('X', 35) + kWarning, TextColour::Red}}},
      {"41 characters ended by field 64 are red", Section(4, {{0, "A", false}, {64}}),
       {{"A" + Repeat('X', 40) + kWarning, TextColour::Red}}},
      {"label and mask join without a blank", Section(4, {{14, "TICKET # "}, {8, "CITY"}}),
       {{"TICKET # XXXXXXXXX"}, {"CITYXXXXXXXXXXXXXXXXXXX"}}},
      {"a mask field shows no label", Section(4, {{5, "NAME"}}), {{Repeat('X', 35)}}},
      {"continued fields share a line", Section(4, {{11, "DATE ", false}, {12, " TIME "}}),
       {{"DATE XX/XX/XX TIME XX:XX:XX"}}},
      {"a line ended by a silent field is drawn", Section(4, {{0, "DUP:", false}, {40, "* DUPLICATE *"}}),
       {{"DUP:"}}},
      {"a line of silent fields draws nothing", Section(4, {{40, "x", false}, {76, "DENSITY"}, {0, "NEXT"}}),
       {{"NEXT"}}},
      {"an empty generic label draws a blank line", Section(4, {{0, ""}, {0, "B"}}), {{""}, {"B"}}},
      {"unknown field IDs compose nothing", Section(4, {{99, "A", false}, {1000, "B", false}, {0, "C"}}),
       {{"C"}}},
      {"the last record's continued line is still drawn", Section(4, {{0, "A"}, {0, "TAIL", false}}),
       {{"A"}, {"TAIL"}}},
  };
  // The case name goes into the failure message, so a failing row can be identified.
  for (const LineCase& c : cases) {
    EXPECT_EQ(LinesOf(Compose(c.layout)), c.expected) << c.name;
  }
}

// Six continued labels of 35 characters compose 210 characters. The line is red but gets no
// warning text, because its length stays 210.
TEST(ComposerLines, LongCompositionsAreCutAndGetNoWarning) {
  // 6 labels of 35 characters: 210, past the length that still gets a warning.
  std::vector<schema::TicketLayoutRecord> layout;
  for (uint8_t i = 0; i < 6; ++i) layout.push_back(testing::Record(4, i, {0, Repeat('A' + i, 35), i == 5}));
  Preview preview = Compose(layout);
  ASSERT_EQ(preview.items.size(), 1u);
  EXPECT_EQ(preview.items[0].text.size(), 210u);
  EXPECT_EQ(preview.items[0].colour, TextColour::Red);

  // 8 labels: the composed line stops at 255 characters.
  for (uint8_t i = 5; i < 8; ++i) layout.push_back(testing::Record(4, i, {0, Repeat('a' + i, 35), i == 7}));
  // Turns the sixth record's line end into a continuation, so the run carries on into the added
  // records.
  layout[5].continuesLine = 1;
  preview = Compose(layout);
  ASSERT_EQ(preview.items.size(), 1u);
  EXPECT_EQ(preview.items[0].text.size(), kComposedLineLimit);
}

// Field 40 draws nothing and takes no line, so "B" sits one 12-pixel step below "A" at x 120. The
// bottom is 24, below the two lines.
TEST(ComposerLines, LinesStepDownTwelvePixelsAtTheLeftMargin) {
  const Preview preview = Compose(Section(4, {{0, "A"}, {40}, {0, "B"}}));
  ASSERT_EQ(preview.items.size(), 2u);
  EXPECT_EQ(preview.items[0], (PreviewItem{120, 0, "A", TextColour::Normal, 0, 16}));
  EXPECT_EQ(preview.items[1], (PreviewItem{120, 12, "B", TextColour::Normal, 0, 16}));
  EXPECT_EQ(preview.bottom, 24);
}

TEST(ComposerLines, LabelWithoutNulIsReadWithinItsField) {
  auto layout = Section(4, {{0}});
  // Fills the whole label array with no terminating NUL. The expected 36 'L's show the composer
  // reads the label only within the array.
  std::memset(layout[0].label, 'L', sizeof layout[0].label);
  const Preview preview = Compose(layout);
  ASSERT_EQ(preview.items.size(), 1u);
  EXPECT_EQ(preview.items[0].text, Repeat('L', 36) + kWarning);
}

struct MaskCase {
  uint16_t field;
  const char* label;
  LayoutConfig config;
  std::optional<std::string> expected;  // nothing: the field composes no text
};

// The masks that change with the custom feature and the weight calculations.
TEST(ComposerMasks, FeatureAndWeightSwitchesChooseTheMask) {
  // Each config is {custom feature, weight switch}. Fields 77 and 98 compose nothing when their
  // switch or feature does not apply.
  const MaskCase cases[] = {
      {21, "PRICE/GALLON $", {1, false}, "PRICE/GALLON $XXXX.XXXX $XXXXXX.XX"},
      {21, "PRICE/GALLON $", {0, false}, "PRICE/GALLON $XXXX.XXXX"},
      {15, "D ", {1, false}, "D XXXXX"},
      {15, "D ", {2, false}, "D XXXXXXXXXX"},
      {16, "T ", {2, false}, "T XXXXX"},
      {16, "T ", {3, false}, "T XXXXXXXXXX"},
      {31, "E ", {2, false}, "E XXXXXXXX"},
      {31, "E ", {0, false}, "E XXXXXXXXXX"},
      {42, "A ", {3, false}, "A XXXXXXXXXXXXXXXX"},
      {42, "A ", {0, false}, "A XXXXXXXX"},
      {44, "M ", {1, false}, "M XXXXX"},
      {44, "M ", {7, false}, "M XXXXXXXXXX"},
      {98, "BEGIN PERCENT FULL", {7, false}, "BEGIN PERCENT FULLXXX"},
      {98, "BEGIN PERCENT FULL", {1, false}, std::nullopt},
      {76, "DENSITY", {0, true}, "DENSITYXXXX.XXX"},
      {77, "WEIGHT KG", {0, true}, "WEIGHT KGXXXXXXXXX.X"},
      {78, "WEIGHT MT", {0, true}, "WEIGHT MTXXXXXXX.XXX"},
      {77, "WEIGHT KG", {0, false}, std::nullopt},
      {79, "T ", {0, false}, "T XXX.X *X"},
      {87, "CELL ", {0, false}, "CELL X-XXX-XXX-XXXX"},
      {94, "X", {0, false}, Repeat('X', 35)},
      {9, ", ", {200, true}, ", XX"},
  };
  for (const MaskCase& c : cases) {
    const Preview preview = Compose(Section(4, {{c.field, c.label}}), c.config);
    // An empty preview means the field composed no text, which the cases write as nullopt.
    const std::optional<std::string> text =
        preview.items.empty() ? std::nullopt : std::optional<std::string>(preview.items[0].text);
    // The cast prints the feature as a number rather than as a character.
    EXPECT_EQ(text, c.expected) << "field " << c.field << " feature " << int(c.config.customFeature);
  }
}

// Field 3 draws its three lines before the pending "A" line, which then continues with "B" to give
// "AB". The five lines step down 12 pixels each, and nothing is reported.
TEST(ComposerBlocks, BlockDrawsThreeLinesAndLeavesThePendingLine) {
  const Preview preview = Compose(Section(4, {{0, "A", false}, {3, "", false}, {0, "B"}, {0, "C"}}));
  const std::string stars = Repeat('*', 35);
  EXPECT_EQ(LinesOf(preview), (std::vector<Line>{{stars},
                                                 {"***            TAXES            ***"},
                                                 {stars},
                                                 {"AB"},
                                                 {"C"}}));
  std::vector<int> ys;
  for (const PreviewItem& item : preview.items) ys.push_back(item.y);
  EXPECT_EQ(ys, (std::vector<int>{0, 12, 24, 36, 48}));
  EXPECT_TRUE(preview.messages.empty());
}

// Inside the region, lines are turned to rotation 270. They start at x 400 and move 12 pixels left
// per line, all at the region's top, y 12. "END" returns upright at y 12 + 10 × 7 = 82, below the
// 10-character line.
TEST(ComposerSideways, RegionTurnsLinesAndMovesLeftThenBelowItsLongestText) {
  const Preview preview = Compose(Section(4, {{0, "TOP"}, {80}, {0, "ABCDE"}, {0, "ABCDEFGHIJ"}, {81}, {0, "END"}}));
  ASSERT_EQ(preview.items.size(), 4u);
  EXPECT_EQ(preview.items[0], (PreviewItem{120, 0, "TOP", TextColour::Normal, 0, 16}));
  EXPECT_EQ(preview.items[1], (PreviewItem{400, 12, "ABCDE", TextColour::Normal, 270, 14}));
  EXPECT_EQ(preview.items[2], (PreviewItem{388, 12, "ABCDEFGHIJ", TextColour::Normal, 270, 14}));
  // Below the longest sideways text: 10 characters of 7 pixels from the top.
  EXPECT_EQ(preview.items[3], (PreviewItem{120, 12 + 70, "END", TextColour::Normal, 0, 16}));
  EXPECT_TRUE(preview.messages.empty());
}

// A sideways line over 35 characters is red, but unlike an upright one it gets no warning text.
TEST(ComposerSideways, TooLongSidewaysLineIsRedWithoutWarningText) {
  const Preview preview = Compose(Section(4, {{80}, {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", false}, {0, "0123456789"}, {81}}));
  ASSERT_EQ(preview.items.size(), 1u);
  EXPECT_EQ(preview.items[0].text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  EXPECT_EQ(preview.items[0].colour, TextColour::Red);
}

struct RegionCase {
  const char* name;
  int lines;          // generic lines inside the region
  int taxBlocks;      // field 3 blocks after them
  bool closed;
  size_t drawnSideways;
  std::vector<std::string> warnings;  // red, upright, at the end of the section
  size_t messages;
};

// Each layout is a start field 80, the lines, the tax blocks, an optional end field 81, and
// "AFTER". An unclosed region draws "AFTER" sideways too, hence 2 + 1. Two blocks draw 3 lines
// each, giving 6 + 6. Each block adds one message.
TEST(ComposerSideways, AllowanceOverflowAndUnterminatedRegions) {
  const RegionCase cases[] = {
      {"24 lines fit", 24, 0, true, 24, {}, 0},
      {"the 25th line overflows", 25, 0, true, 24, {kOverflow}, 0},
      {"a never closed region", 2, 0, false, 2 + 1, {kUnterminated}, 0},
      {"overflowing and never closed", 30, 0, false, 24, {kOverflow, kUnterminated}, 0},
      {"two tax blocks fit in 24 lines", 6, 2, true, 6 + 6, {}, 2},
      {"three tax blocks overflow", 0, 3, true, 9, {kOverflow}, 3},
      {"a block past the allowance overflows", 24, 1, true, 24 + 3, {kOverflow}, 1},
  };
  for (const RegionCase& c : cases) {
    std::vector<schema::TicketLayoutRecord> layout;
    uint8_t order = 0;
    layout.push_back(testing::Record(4, order++, {80}));
    for (int i = 0; i < c.lines; ++i) layout.push_back(testing::Record(4, order++, {0, "LINE"}));
    for (int i = 0; i < c.taxBlocks; ++i) layout.push_back(testing::Record(4, order++, {3}));
    if (c.closed) layout.push_back(testing::Record(4, order++, {81}));
    layout.push_back(testing::Record(4, order++, {0, "AFTER"}));

    const Preview preview = Compose(layout);
    size_t sideways = 0;
    std::vector<std::string> warnings;
    for (const PreviewItem& item : preview.items) {
      if (item.rotation == kSidewaysRotation) ++sideways;
      // Every red item must be an upright warning at the left margin; collecting them checks their
      // texts and order.
      if (item.colour == TextColour::Red) {
        EXPECT_EQ(item.rotation, 0) << c.name;
        EXPECT_EQ(item.x, kLeftMargin) << c.name;
        warnings.push_back(item.text);
      }
    }
    EXPECT_EQ(sideways, c.drawnSideways) << c.name;
    EXPECT_EQ(warnings, c.warnings) << c.name;
    EXPECT_EQ(preview.messages.size(), c.messages) << c.name;
    // The warnings come last, upright; "AFTER" was inside an unterminated region.
    EXPECT_EQ(preview.items.back().rotation, 0) << c.name;
  }
}

TEST(ComposerSideways, MisplacedStartAndEndReportAndDrawNothing) {
  // The lone 81 and the second 80 are each reported and draw nothing. "IN" is drawn sideways, and
  // "OUT" upright after the closing 81.
  const Preview preview = Compose(Section(4, {{81}, {80}, {80}, {0, "IN"}, {81}, {0, "OUT"}}));
  EXPECT_EQ(preview.messages,
            (std::vector<std::string>{
                "A field terminating a region of sideways printing exists without a corresponding start field!",
                "The prior region of sideways printing must be properly terminated before a new region can be begun!"}));
  ASSERT_EQ(preview.items.size(), 2u);
  EXPECT_EQ(preview.items[0].rotation, kSidewaysRotation);
  EXPECT_EQ(preview.items[1].rotation, 0);
}

// The header's unterminated region must not turn the trailer's lines; only "SIDE" may be sideways.
TEST(ComposerSideways, UnterminatedRegionLeavesTheNextSectionUpright) {
  auto records = Section(kSectionHeader, {{80}, {0, "SIDE"}});
  for (const auto& record : Section(kSectionTrailer, {{0, "TRAILER"}})) records.push_back(record);
  MemoryLayout layout(records);
  const Preview preview = ComposePreview(TicketKind::Delivery, layout, {}, {kCharWidth});
  for (const PreviewItem& item : preview.items) {
    if (item.text == "SIDE") continue;
    EXPECT_EQ(item.rotation, 0) << item.text;
    EXPECT_EQ(item.x, kLeftMargin) << item.text;
  }
}

// Returns `code` for the order `failAt` and otherwise reads from the wrapped layout, so a read can
// fail partway through a section.
class FailingSource final : public LayoutSource {
 public:
  FailingSource(MemoryLayout& layout, uint8_t failAt, uint8_t code) : layout_(layout), failAt_(failAt), code_(code) {}
  uint8_t Read(uint8_t section, uint8_t order, schema::TicketLayoutRecord& record) override {
    return order == failAt_ ? code_ : layout_.Read(section, order, record);
  }

 private:
  MemoryLayout& layout_;
  uint8_t failAt_;
  uint8_t code_;
};

TEST(ComposerOrders, StopsAtTheFirstMissingOrderOrAFailedRead) {
  auto records = Section(4, {{0, "ZERO"}, {0, "ONE"}, {0, "TWO"}, {0, "THREE"}});
  // Removing order 2 makes the composition stop after "ONE" without a message. The failed read
  // below stops at the same place but reports its code.
  records.erase(records.begin() + 2);
  EXPECT_EQ(LinesOf(Compose(records)), (std::vector<Line>{{"ZERO"}, {"ONE"}}));
  EXPECT_TRUE(Compose(records).messages.empty());

  MemoryLayout layout(Section(4, {{0, "ZERO"}, {0, "ONE"}, {0, "TWO"}}));
  FailingSource failing(layout, 2, OKV_READ_ERROR);
  const Preview preview = ComposeSection(4, failing, {});
  EXPECT_EQ(LinesOf(preview), (std::vector<Line>{{"ZERO"}, {"ONE"}}));
  EXPECT_EQ(preview.messages, std::vector<std::string>{"Ticket record could not be read. rc=5"});
}

// Every key answers: the walk must end after order 255 instead of wrapping.
class EveryOrderSource final : public LayoutSource {
 public:
  uint8_t Read(uint8_t section, uint8_t order, schema::TicketLayoutRecord& record) override {
    record = testing::Record(section, order, {0, "L"});
    return OKV_SUCCESS;
  }
};

// Each of the 256 orders 0..255 draws one line.
TEST(ComposerOrders, AFullSectionEndsAfterOrder255) {
  EveryOrderSource source;
  const Preview preview = ComposeSection(4, source, {});
  EXPECT_EQ(preview.items.size(), 256u);
}

TEST(ComposerTickets, KindsCombineTheirSectionsInOrder) {
  auto records = Section(kSectionHeader, {{0, "HEADER"}});
  for (uint8_t section : {kSectionTrailer, kSectionAddendum, kSectionMiscellaneous, kSectionWillCall}) {
    // Indexed by section value: addendum 1, trailer 2, miscellaneous 8. Will call, 16, is past the
    // array's end and takes its own text.
    const char* names[] = {"", "ADDENDUM", "TRAILER", "", "", "", "", "", "MISC"};
    for (const auto& record : Section(section, {{0, section == kSectionWillCall ? "WILL CALL" : names[section]}})) {
      records.push_back(record);
    }
  }
  MemoryLayout layout(records);
  auto texts = [&](TicketKind kind) {
    std::vector<std::pair<int, std::string>> out;
    for (const PreviewItem& item : ComposePreview(kind, layout, {}).items) out.emplace_back(item.y, item.text);
    return out;
  };
  const std::string stars = Repeat('*', 35);
  // A delivery ticket is header, then the five-line banner, then trailer, then addendum, stepping
  // down 12 pixels throughout. Miscellaneous tickets are header and miscellaneous; will-call
  // tickets are will call alone.
  EXPECT_EQ(texts(TicketKind::Delivery), (std::vector<std::pair<int, std::string>>{
                                             {0, "HEADER"},
                                             {12, stars},
                                             {24, "***                             ***"},
                                             {36, "***         TQR TICKET          ***"},
                                             {48, "***                             ***"},
                                             {60, stars},
                                             {72, "TRAILER"},
                                             {84, "ADDENDUM"}}));
  EXPECT_EQ(texts(TicketKind::Miscellaneous),
            (std::vector<std::pair<int, std::string>>{{0, "HEADER"}, {12, "MISC"}}));
  EXPECT_EQ(texts(TicketKind::WillCall), (std::vector<std::pair<int, std::string>>{{0, "WILL CALL"}}));

  MemoryLayout empty;
  // With no records, a delivery ticket still draws its five banner lines and reports nothing,
  // ending at 5 × 12 = 60.
  const Preview banner = ComposePreview(TicketKind::Delivery, empty, {});
  EXPECT_EQ(banner.items.size(), 5u);
  EXPECT_TRUE(banner.messages.empty());
  EXPECT_EQ(banner.bottom, 60);
}

}  // namespace
}  // namespace trk::office::ticket
