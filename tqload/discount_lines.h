// Discount schedule lines (internal to the library): the three levels of volume
// discount code "1" with a per-unit discount each (fields 4 to 9), then cash
// discount codes "1" to "3" of days, percent and per-unit discount (fields 10
// to 18). The line is a table (setup_layouts.h).
//
// The volume levels are read even after one of them failed, so that each one
// reports its own fault; the volume record is stored only when all six fields
// were good. A cash code is stored after its third field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schema/records.h"
#include "tqload/run_context.h"
#include "tqload/setup_layouts.h"

namespace trk::tqload {

class DiscountLines final : public SetupRecords {
 public:
  explicit DiscountLines(RunContext& run) : run_(run) {}

  uint8_t HandleField(const Field& field) {
    return HandleSetupField(DiscountScheduleLayout(), field.number, field.text, *this, run_);
  }
  void EndLine() {
    volumeGood_ = false;
    cash_.reset();
  }

 private:
  bool Runs(const FieldRow& row) const override;
  bool LineOpen() const override { return true; }
  void Open(const FieldRow& row) override;
  void Close(WorkingRecord record) override;
  char* Bytes(const Target& target) override;
  uint8_t Convert(const FieldRow& row, uint32_t index, std::string_view text) override;
  uint8_t Store(const FieldRow& row) override;

  uint8_t VolumeLevelField(int level, std::string_view text);
  uint8_t StoreVolumeLevels();
  uint8_t WriteVolumeDiscount();
  uint8_t WriteCashDiscount();

  RunContext& run_;
  schema::VolumeDiscountRecord volume_{};
  bool volumeGood_ = false;       // every volume field so far was good
  unsigned volumeDecimals_ = 0;   // the most decimals of any level
  std::string volumeLevelText_[3];
  std::optional<schema::CashDiscountRecord> cash_;  // the cash code being read
};

}  // namespace trk::tqload
