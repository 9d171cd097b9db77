// The conversion's messages: one table per variant, indexed by Msg, filled in by
// the shared formatter (schema/message_format.h). Texts and numbers come from
// separate queues, so a variant whose wording drops the file name ("Could not
// close the product file. rc = %u") still gets the right number. A null entry
// means the variant says nothing.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "schema/message_format.h"
#include "tqload/tqload.h"

namespace trk::tqload {

// Each enumerator takes its number from the public TQLOAD_VARIANT_* constant, so casting one of
// those constants to Variant gives the matching variant and the matching message table.
enum class Variant : uint8_t { Console = TQLOAD_VARIANT_CONSOLE, Office = TQLOAD_VARIANT_OFFICE };

// Enumerators number from zero in declaration order, and each number is a table index. Adding an
// id anywhere but just before Count shifts the index of every id after it.
enum class Msg : uint16_t {
  // Driver
  SourceFromCommandLine, SourceFile, SourceOpenFailed, SourceReadFailed, ConfigOpenFailed, ConfigReadFailed, ConversionAborted,
  ConfigCreateFailed, ConfigCreated, ConfigCloseFailed, OfficeConfigCloseFailed, DeleteOldFailed,
  TaxConfigOpenFailed, TaxConfigReadFailed, SafeWritesOffFailed, OpenFailed, OpenFailedAborted,
  GeneralLedgerOpenFailed, GeneralLedgerSafeWritesOffFailed, GeneralLedgerAborted,
  CloseProductFailed, CloseTaxFailed, CloseTaxCodeFailed, CloseTaxConfigFailed, CloseCashFailed,
  CloseCustAcctFailed, CloseCustomerFailed, CloseDispatchFailed, CloseTankFailed,
  // Lines
  NoRecordType, RecordTypeProblem, RecordFormatUpdateFailed, NumericCountEmpty, NumericCountProblem,
  AlphaCountEmpty, AlphaCountProblem, TaxFieldCountInvalid, FieldContents, CompletedDeliveryRecord,
  UnrecognizedRecordType, TaxStructureUpdateFailed,
  // Dispatch lines
  AccessNumberEmpty, AccessNumberProblem, ProductCodeProblem, ProductOpenFailed, ProductCreateFailed,
  ProductReadFailed, ProductCreated, TankCreateFailed, PresetEmpty, PresetFormat, PresetRange, PresetVolume,
  PresetProblem, UnitPriceEmpty, UnitPriceProblem, VolumeEnableProblem, CashCategoryProblem,
  MiscTransactionFieldProblem, MiscChargeEmpty, MiscChargeProblem, BalanceEmpty, BalanceProblem,
  ExistingReadFailed, UpdateRecordFailed, CreateRecordFailed, ComplianceProblem, ChargeLabelProblem,
  TankUpdateFailed, StreetProblem, DirectionsTooLong, CustomerReadFailed, CustomerDeleteFailed,
  CustomerCreateFailed, CustAcctCreateFailed, TaxCodeEmpty, TaxCodeProblem, DispatchCreateFailed,
  DispatchCreateFailedForAccess, DeviationPriceEmpty, DiscountPerUnitEmpty, DeviationPriceProblem,
  DiscountPerUnitProblem, TooManyDispatchFields, KilometersEmpty, KilometersProblem, PaymentTypeEmpty,
  PaymentTypeProblem, DiscountEmpty, DiscountProblem, PurchaseOrderProblem, CustomerReferenceProblem,
  RidgewayTankUpdateFailed, TicketMessageProblem, TicketHeaderProblem, RidgewayDispatchCreateFailed,
  SurchargeEmpty, SurchargeProblem, RemarksFirstProblem, DispatchMessageProblem, RemarksSecondProblem,
  FlatChargeEmpty, FlatChargeProblem, PerUnitChargeEmpty, PerUnitChargeProblem, CountyProblem,
  WorkOrderProblem, TankReferenceProblem, TankSizeProblem, HaldenPryceDispatchCreateFailed,
  // Taxes and tax files
  DefaultTaxConfigFailed, DeleteTaxFileFailed, CreateTaxFileFailed, DeleteTaxCodeFileFailed,
  CreateTaxCodeFileFailed, TaxSafeWritesFailed, TaxCodeSafeWritesFailed, AllocTax, AllocTaxCode,
  ReadMatchingTaxFailed, AllocFirstTax, AllocSecondTax, CreateTaxFailed, TaxOnTaxUninitialised,
  ReadMatchingTaxCodeFailed, CreateTaxCodeFailed, AllocFirstTaxCode, AllocSecondTaxCode, TaxFieldEmpty,
  PercentTaxProblem, PerUnitTaxProblem, LedgerTaxCodeCreateFailed, LedgerTaxCodeReadFailed,
  // Base price lines
  BasePriceProductEmpty, BasePriceProductProblem, BasePriceEmpty, BasePriceProblem, ProductUpdateFailed,
  BasePricePercentTaxProblem, BasePricePerUnitTaxProblem, BasePriceTaxEmpty, BasePriceTooMany,
  // Discount schedule lines
  FirstLevelEmpty, SecondLevelEmpty, ThirdLevelEmpty, PerUnitDiscount1Empty, PerUnitDiscount2Empty,
  PerUnitDiscount3Empty, PerUnitDiscount1Problem, PerUnitDiscount2Problem, PerUnitDiscount3Problem,
  LevelsOutOfRange, FirstLevelWrongType, SecondLevelWrongType, ThirdLevelWrongType, LevelsFailed,
  VolumeReadOldFailed, VolumeUpdateFailed, VolumeCreateFailed, CashDaysEmpty, CashDaysProblem,
  CashPercentEmpty, CashPercentProblem, CashPerUnitEmpty, CashPerUnitProblem, CashReadOldFailed,
  CashUpdateFailed, CashCreateFailed, DiscountScheduleTooMany,
  // Tax and tax code lines
  TaxReferenceEmpty, TaxReferenceProblem, TaxReferenceCreateFailed, TaxReferenceReadFailed, TaxLabelEmpty,
  TaxLabelProblem, TaxTypeEmpty, TaxTypeProblem, TaxRateEmpty, TaxRateProblem, TaxTooMany, TaxFlagsEmpty,
  // TaxCodeCreateFailed gets file name, code and return code, and TaxCodeReadFailed gets code,
  // file name and return code. Each format must expect its own order.
  TaxFlagProblem, TaxCodeCodeEmpty, TaxCodeCodeProblem, TaxCodeCreateFailed, TaxCodeReadFailed,
  // TaxCodeTooManyReferences gets file name and code. TaxCodeReferenceProblem gets the field text,
  // file name, code and conversion code. TaxCodeUpdateFailed gets file name, code and return code.
  TaxCodeTooManyReferences, TaxCodeReferenceProblem, TaxCodeUpdateFailed,
  // Tax-on-tax check
  CheckStart, CheckOpenFailed, CheckReadFirstFailed, CheckReadNextFailed, CheckMissingTax, CheckReadTaxFailed,
  CheckFirstPosition, CheckInvalidLocation, CheckFollowUp, CheckCloseFailed, CheckComplete,
  // Totalizer and miscellaneous transaction lines
  RamCardEmpty, RamCardOpenFailed, RamCardCreateDefaultFailed, RamCardReadFailed, RamCardProblem,
  RamCardUpdateFailed, RamCardCloseFailed, TotalizerTooMany, MiscCodeEmpty, MiscCodeProblem, MiscOpenFailed,
  // MiscCreateFailed gets file name, code and return code, and MiscCreated gets file name and
  // code. MiscReadFailed puts the code first: code, file name, return code.
  MiscCreateFailed, MiscCreated, MiscReadFailed, MiscFlatEmpty, MiscFlatProblem, MiscUnitPriceEmpty,
  MiscUnitPriceProblem, MiscUpdateFailed, MiscTooMany,
  // Count must stay last: its value is the number of real ids. For example, with three ids before
  // it, Count is 3.
  Count
};

// The size of a table with one entry per id, taken from Count so that it follows any ids added
// before Count.
inline constexpr size_t kMessageCount = static_cast<size_t>(Msg::Count);

// The format of a message in a variant; null when the variant has none.
const char* MessageFormat(Variant variant, Msg id);

using schema::FormatMessage;
using schema::MessageArg;

}  // namespace trk::tqload
