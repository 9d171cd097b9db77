// Discount schedule lines (see discount_lines.h).
#include "tqload/discount_lines.h"

#include <algorithm>

#include "tqlib/tqlib.h"

namespace trk::tqload {

namespace {

using schema::SetText;

// Indexed by the resolution code that StoreVolumeLevels derives from the decimals; levels whose
// longest decimal part is one digit give code 1, so no level may exceed 9999999.9.
constexpr double kMaxLevelByCode[] = {9999999.99, 9999999.9, 9999999};

}  // namespace

// A cash row runs only when it opens a cash code or one is still being read, so after a cash code
// is stored or closed, its remaining fields are skipped until the next opening row.
bool DiscountLines::Runs(const FieldRow& row) const {
  return row.target.record != WorkingRecord::CashDiscount || row.opens || cash_.has_value();
}

// A volume-level row starts the volume record afresh with code "1", sets the good flag and clears
// the decimals count; any other opening row starts a cash record whose code is the row's limit as
// text, e.g. limit 2 gives code "2".
void DiscountLines::Open(const FieldRow& row) {
  if (row.kind == FieldKind::VolumeLevel) {
    volume_ = {};
    SetText(volume_.code, "1");
    volumeGood_ = true;
    volumeDecimals_ = 0;
    return;
  }
  cash_.emplace();
  SetText(cash_->code, std::to_string(row.limit));
}

// Closing the volume record only clears its flag, which keeps Convert and Store from storing it;
// its bytes stay until the next Open.
void DiscountLines::Close(WorkingRecord record) {
  if (record == WorkingRecord::VolumeDiscount) volumeGood_ = false;
  if (record == WorkingRecord::CashDiscount) cash_.reset();
}

char* DiscountLines::Bytes(const Target& target) {
  // Volume bytes are reachable even while volumeGood_ is false; cash bytes only while a cash code
  // is open, otherwise null.
  if (target.record == WorkingRecord::VolumeDiscount) return reinterpret_cast<char*>(&volume_) + target.offset;
  if (target.record == WorkingRecord::CashDiscount && cash_) return reinterpret_cast<char*>(&*cash_) + target.offset;
  return nullptr;
}

// Other kinds return OK here; the levels are checked and turned into quantities only once the
// third level (limit 2) has been read, and only if none of the three failed.
uint8_t DiscountLines::Convert(const FieldRow& row, uint32_t, std::string_view text) {
  if (row.kind != FieldKind::VolumeLevel) return kFieldOk;
  const uint8_t rc = VolumeLevelField(row.limit, text);
  if (row.limit < 2) return rc;
  if (!volumeGood_) {
    run_.Log(Msg::LevelsFailed);
    return rc;
  }
  return StoreVolumeLevels();
}

uint8_t DiscountLines::Store(const FieldRow& row) {
  if (row.target.record == WorkingRecord::CashDiscount) return WriteCashDiscount();
  return volumeGood_ ? WriteVolumeDiscount() : kFieldOk;
}

// The level's text is cleared before any check so a refused level leaves no text from an earlier
// line; "12.5" is kept with one decimal, while "1.234" and "1.2.3" are refused as out of range.
uint8_t DiscountLines::VolumeLevelField(int level, std::string_view text) {
  static constexpr Msg kEmpty[] = {Msg::FirstLevelEmpty, Msg::SecondLevelEmpty, Msg::ThirdLevelEmpty};
  volumeLevelText_[level].clear();
  if (text.empty()) {
    run_.Log(kEmpty[level]);
    volumeGood_ = false;
    return kRequiredEmpty;
  }
  const std::string_view trimmed = TrimTrailingSpaces(text);
  volumeLevelText_[level] = trimmed;
  const size_t point = trimmed.find('.');
  const std::string_view decimals = point == std::string_view::npos ? std::string_view() : trimmed.substr(point + 1);
  if (decimals.find('.') != std::string_view::npos || decimals.size() > 2) {
    volumeGood_ = false;
    return kOutOfRange;
  }
  // The finest resolution that any level needs holds all three exactly.
  volumeDecimals_ = std::max(volumeDecimals_, static_cast<unsigned>(decimals.size()));
  return kFieldOk;
}

// All three levels pass the range check before any is converted, so a level out of range leaves
// every category's quantity as it was.
uint8_t DiscountLines::StoreVolumeLevels() {
  static constexpr Msg kWrongTypeMessage[] = {Msg::FirstLevelWrongType, Msg::SecondLevelWrongType,
                                              Msg::ThirdLevelWrongType};
  // One decimal gives code 1; none or two give code 0; one code is used for all three levels.
  const auto code = static_cast<uint8_t>(volumeDecimals_ == 0 ? 0u : 2 - volumeDecimals_);
  for (const std::string& level : volumeLevelText_) {
    const double value = DecimalValue(level);
    // The negated test also refuses a NaN, since every comparison with NaN is false.
    if (!(value >= 0 && value <= kMaxLevelByCode[code])) {
      run_.Log(Msg::LevelsOutOfRange);
      volumeGood_ = false;
      return kOutOfRange;
    }
  }
  for (int i = 0; i < 3; ++i) {
    uint32_t quantity = 0;
    if (!IsVolume(volumeLevelText_[i].c_str(), code, &quantity)) {
      run_.Log(kWrongTypeMessage[i]);
      volumeGood_ = false;
      return kWrongType;
    }
    volume_.category[i].qualifyingQuantity = quantity;
  }
  volume_.resolution = code;
  return kFieldOk;
}

// The flag is cleared first so the volume record is stored at most once per line, whether or not
// the write succeeds.
uint8_t DiscountLines::WriteVolumeDiscount() {
  volumeGood_ = false;
  schema::Catalogue& catalogue = run_.Catalogue();
  uint8_t rc = catalogue.AddCatalogueRecord(FileIndex::Volume, &volume_);
  // On a duplicate key the stored record is read by its code before OKVUpdateRec, which takes only
  // the handle and the new record; the old contents are not used otherwise.
  if (rc == OKV_DUPLICATE_KEY) {
    schema::VolumeDiscountRecord old{};
    rc = OKVReadRecEQ(run_.Handle(FileIndex::Volume), 0, volume_.code, &old);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::VolumeReadOldFailed, rc);
      return rc;
    }
    rc = OKVUpdateRec(run_.Handle(FileIndex::Volume), &volume_);
    if (rc != OKV_SUCCESS) run_.Log(Msg::VolumeUpdateFailed, rc);
  } else if (rc != OKV_SUCCESS) {
    run_.Log(Msg::VolumeCreateFailed, rc);
  }
  return rc;
}

// The cash record is copied and the optional reset before writing, so even a failed write ends
// this code and its remaining fields are skipped.
uint8_t DiscountLines::WriteCashDiscount() {
  schema::CashDiscountRecord cash = *cash_;
  cash_.reset();
  schema::Catalogue& catalogue = run_.Catalogue();
  uint8_t rc = catalogue.AddCatalogueRecord(FileIndex::Cash, &cash);
  if (rc == OKV_DUPLICATE_KEY) {
    schema::CashDiscountRecord old{};
    rc = OKVReadRecEQ(run_.Handle(FileIndex::Cash), 0, cash.code, &old);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::CashReadOldFailed, rc);
      return rc;
    }
    rc = OKVUpdateRec(run_.Handle(FileIndex::Cash), &cash);
    if (rc != OKV_SUCCESS) run_.Log(Msg::CashUpdateFailed, rc);
  } else if (rc != OKV_SUCCESS) {
    run_.Log(Msg::CashCreateFailed, rc);
  }
  return rc;
}

}  // namespace trk::tqload
