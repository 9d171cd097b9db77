// The value kinds every line table shares: what a field leaves in its target
// and which message it gives when it is good, empty or refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema/tests/temp_folder.h"
#include "tqload/field_rows.h"
#include "tqload/run_context.h"

namespace trk::tqload {
namespace {

// WhatWasSaid tells the two apart only by the "should not be empty" wording of the empty message.
constexpr Msg kEmpty = Msg::UnitPriceEmpty;          // "The unit price field should not be empty."
constexpr Msg kProblem = Msg::MiscUnitPriceProblem;    // "There is a problem with ... rc = %u"

enum class Said { Nothing, Empty, Problem };

class ValueFieldTest : public ::testing::Test {
 protected:
  // messages_ is cleared first, so WhatWasSaid sees only this call's messages; index picks which
  // of the row's consecutive fields is filled, and the target is addressed as raw bytes.
  uint8_t Convert(const FieldRow& row, std::string_view text, void* target, uint32_t index = 0) {
    messages_.clear();
    return ConvertValueField(row, index, text, static_cast<char*>(target), run_);
  }

  // A conversion is expected to give at most one message; any message without the empty wording
  // counts as a problem.
  Said WhatWasSaid() const {
    if (messages_.empty()) return Said::Nothing;
    EXPECT_EQ(messages_.size(), 1u);
    return messages_.front().find("should not be empty") != std::string::npos ? Said::Empty : Said::Problem;
  }

  trk::testing::TempFolder folder_;
  schema::Catalogue catalogue_{folder_.Folder()};
  std::vector<std::string> messages_;
  // Members start up in declaration order, so folder_ exists before catalogue_ uses it and
  // catalogue_ before run_; every message is appended to messages_.
  RunContext run_{catalogue_, Variant::Console, [this](std::string_view m) { messages_.emplace_back(m); }};
};

// The range ±99.9999 makes "100" and "-100" out of range, and -99.9999 is what the Minimum
// fallback leaves.
FieldRow AmountRow(FieldKind kind, Fallback whenEmpty, Fallback whenRefused) {
  return {.kind = kind,
          .minimum = -99.9999,
          .maximum = 99.9999,
          .empty = kEmpty,
          .problem = kProblem,
          .whenEmpty = whenEmpty,
          .whenRefused = whenRefused};
}

// A required empty field returns kRequiredEmpty and applies whenEmpty; a refused value (out of
// range or not a number) applies whenRefused. An optional empty field returns kFieldOk and keeps 7
// even with the Zero fallback, though it still gives the empty message.
TEST_F(ValueFieldTest, NumbersLeaveTheirFallbackWhenEmptyOrRefused) {
  const struct {
    const char* what;
    FieldRow row;
    std::string_view text;
    uint8_t rc;
    double after;  // the target held 7 before
    Said said;
  } cases[] = {
      {"good", AmountRow(FieldKind::Amount, Fallback::Zero, Fallback::Zero), "12.5", kFieldOk, 12.5, Said::Nothing},
      {"empty, zero", AmountRow(FieldKind::Amount, Fallback::Zero, Fallback::Zero), "", kRequiredEmpty, 0, Said::Empty},
      {"empty, kept", AmountRow(FieldKind::Amount, Fallback::Keep, Fallback::Zero), "", kRequiredEmpty, 7, Said::Empty},
      {"empty, lowest", AmountRow(FieldKind::Amount, Fallback::Minimum, Fallback::Keep), "", kRequiredEmpty, -99.9999,
       Said::Empty},
      {"out of range, zero", AmountRow(FieldKind::Amount, Fallback::Keep, Fallback::Zero), "100", kOutOfRange, 0,
       Said::Problem},
      {"no number, lowest", AmountRow(FieldKind::Amount, Fallback::Keep, Fallback::Minimum), "1x", kWrongType,
       -99.9999, Said::Problem},
      {"refused, kept", AmountRow(FieldKind::Amount, Fallback::Zero, Fallback::Keep), "-100", kOutOfRange, 7,
       Said::Problem},
      {"optional, empty", AmountRow(FieldKind::OptionalAmount, Fallback::Zero, Fallback::Zero), "", kFieldOk, 7,
       Said::Empty},
      {"optional, good", AmountRow(FieldKind::OptionalAmount, Fallback::Keep, Fallback::Keep), "-3", kFieldOk, -3,
       Said::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting at 7 makes the Keep fallback distinguishable from Zero.
    double target = 7;
    EXPECT_EQ(Convert(c.row, c.text, &target), c.rc);
    EXPECT_EQ(target, c.after);
    EXPECT_EQ(WhatWasSaid(), c.said);
  }
}

// Index k writes the k-th double: targets[1] gets 9, targets[2] gets 0 from the Zero fallback, and
// targets[0] stays untouched.
TEST_F(ValueFieldTest, EachFieldOfARowFillsItsOwnNumber) {
  const FieldRow row = AmountRow(FieldKind::Amount, Fallback::Zero, Fallback::Zero);
  double targets[3] = {1, 2, 3};
  EXPECT_EQ(Convert(row, "9", targets, 1), kFieldOk);
  EXPECT_EQ(Convert(row, "", targets, 2), kRequiredEmpty);
  EXPECT_EQ(targets[0], 1);
  EXPECT_EQ(targets[1], 9);
  EXPECT_EQ(targets[2], 0);
}

// SmallWhole writes one byte and Days two; a refused "3" above the maximum of 2 leaves the earlier
// 2 under Keep, and the neighbouring 0xAA byte is never written.
TEST_F(ValueFieldTest, WholeNumbersFillOnlyTheirOwnBytes) {
  const FieldRow small{.kind = FieldKind::SmallWhole,
                       .minimum = 0,
                       .maximum = 2,
                       .empty = kEmpty,
                       .problem = kProblem,
                       .whenEmpty = Fallback::Keep,
                       .whenRefused = Fallback::Keep};
  uint8_t bytes[2] = {5, 0xAA};
  EXPECT_EQ(Convert(small, "2", bytes), kFieldOk);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(Convert(small, "3", bytes), kOutOfRange);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1], 0xAA);

  const FieldRow days{.kind = FieldKind::Days, .empty = kEmpty, .problem = kProblem};
  uint8_t three[3] = {0, 0, 0xAA};
  EXPECT_EQ(Convert(days, "300", three), kFieldOk);
  uint16_t value = 0;
  // memcpy reads the two bytes without assuming they are aligned as a uint16_t.
  std::memcpy(&value, three, sizeof value);
  EXPECT_EQ(value, 300);
  EXPECT_EQ(three[2], 0xAA);
  EXPECT_EQ(Convert(days, "40000", three), kOutOfRange) << "beyond 16 bits";
  EXPECT_EQ(WhatWasSaid(), Said::Problem);
}

// Limit 8 in a 9-byte target leaves room for the terminating NUL. Trailing spaces are trimmed
// ("NEW  " becomes "NEW"), and text longer than the limit is refused whole, keeping the old text
// and sparing the byte after the field.
TEST_F(ValueFieldTest, TextsAreCutNeverAndOptionalOnesMayBeBlank) {
  struct Record {
    char text[9];
    char after;
  };
  const FieldRow optional{
      .kind = FieldKind::Text, .target = {WorkingRecord::Tank, 0, 9}, .limit = 8, .problem = kProblem};
  FieldRow required = optional;
  required.kind = FieldKind::RequiredText;
  required.empty = kEmpty;

  Record record{"OLD", 'x'};
  EXPECT_EQ(Convert(optional, "   ", &record), kFieldOk);
  EXPECT_STREQ(record.text, "OLD");
  EXPECT_EQ(WhatWasSaid(), Said::Nothing);
  EXPECT_EQ(Convert(optional, "NEW  ", &record), kFieldOk);
  EXPECT_STREQ(record.text, "NEW");
  EXPECT_EQ(Convert(optional, "NINECHARS", &record), kOutOfRange);
  EXPECT_STREQ(record.text, "NEW");
  EXPECT_EQ(record.after, 'x');
  EXPECT_EQ(WhatWasSaid(), Said::Problem);

  // A required text tells empty from blank: both return kRequiredEmpty, but empty gives the empty
  // message and blank gives the problem message.
  EXPECT_EQ(Convert(required, "", &record), kRequiredEmpty);
  EXPECT_EQ(WhatWasSaid(), Said::Empty);
  EXPECT_EQ(Convert(required, "  ", &record), kRequiredEmpty) << "blank is refused, not empty";
  EXPECT_EQ(WhatWasSaid(), Said::Problem);
  EXPECT_STREQ(record.text, "NEW");
}

}  // namespace
}  // namespace trk::tqload
