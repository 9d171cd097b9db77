// Named values of the Config record ("Config.zdb") and the office configuration
// ("CfgOfc.zdb") that the conversions act on. The records themselves are in
// records.h; these are the meanings of some of their bytes.
//
// Contract: the values are those stored in the files and never change. A byte
// may hold a value with no name here (a file from elsewhere); each reader says
// what it does with such a value.
// Header only.
#pragma once

#include <cstdint>

#include "schema/records.h"

namespace trk::schema {

// Config.communicationMethod: how the truck reaches the office.
enum class CommunicationMethod : uint8_t {
  Manual = 0,
  Batch = 1,
  RealTime = 2,  // the truck sends no meter totals ("Totals.trn")
};

// Config.dispatchRecordFormat: the family of dispatch lines the accounting
// system sends (types 43-46 or 2-5), and so the delivery lines it expects back.
enum class RecordFormat : uint8_t {
  Format1 = 1,  // dispatch types 43-46, delivery codes 47/48 with trailing blank fields
  Format2 = 2,  // dispatch types 2-5, delivery codes 6/7
};

// Config.beginningBalance: dispatch lines carry a beginning balance field and
// delivery lines a balance field. TQLoad takes any value but Absent as Present;
// TQRead writes the field for Present only.
enum class BeginningBalance : uint8_t { Absent = 0, Present = 1 };

// Config.complianceCharge: the regulatory compliance charge has a dispatch field
// and a delivery field of its own (charge slot 1). The same reading rule as
// BeginningBalance.
enum class ComplianceCharge : uint8_t { Absent = 0, Present = 1 };

// CfgOfc.taxFields: the tax fields of the delivery text file.
enum class TaxFieldMode : uint8_t {
  NineRates = 0,
  NineAmounts = 1,
  TwentyRates = 2,
  TwentyAmounts = 3,
  GeneralLedger = 4,  // also changes TQLoad's tax handling
  TaxCodeText = 5,
};

constexpr CommunicationMethod CommunicationMethodOf(const ConfigRecord& config) {
  return static_cast<CommunicationMethod>(config.communicationMethod);
}
constexpr RecordFormat RecordFormatOf(const ConfigRecord& config) {
  return static_cast<RecordFormat>(config.dispatchRecordFormat);
}
constexpr BeginningBalance BeginningBalanceOf(const ConfigRecord& config) {
  return static_cast<BeginningBalance>(config.beginningBalance);
}
constexpr ComplianceCharge ComplianceChargeOf(const ConfigRecord& config) {
  return static_cast<ComplianceCharge>(config.complianceCharge);
}
constexpr TaxFieldMode TaxFieldModeOf(const OfficeConfigRecord& office) {
  return static_cast<TaxFieldMode>(office.taxFields);
}

static_assert(static_cast<uint8_t>(TaxFieldMode::GeneralLedger) == kGeneralLedger);

}  // namespace trk::schema
