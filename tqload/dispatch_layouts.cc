// The tables of the four dispatch line layouts (see dispatch_layouts.h).
#include "tqload/dispatch_layouts.h"

#include "schema/records.h"

namespace trk::tqload {

namespace {

using schema::CustomerRecord;
using schema::DispatchRecord;
using schema::TankRecord;

// Each helper builds a Target: the working record a row writes, the byte offset of the member
// within it and the byte count, both narrowed to 16 bits.
constexpr Target InTank(size_t offset, size_t size) {
  return {WorkingRecord::Tank, static_cast<uint16_t>(offset), static_cast<uint16_t>(size)};
}
constexpr Target InCustomer(size_t offset, size_t size) {
  return {WorkingRecord::Customer, static_cast<uint16_t>(offset), static_cast<uint16_t>(size)};
}
constexpr Target InDispatch(size_t offset, size_t size) {
  return {WorkingRecord::Dispatch, static_cast<uint16_t>(offset), static_cast<uint16_t>(size)};
}

// Shared symmetric bounds of the amount rows; a unit price of 100 is refused, as is -100.
constexpr double kPrice = 99.9999;    // unit prices, per-unit charges and rates: [-99.9999, 99.9999]
constexpr double kCharge = 999.99;    // charges: [-999.99, 999.99]

// Rows every layout shares.
constexpr FieldRow kAccess{.kind = FieldKind::AccessNumber};
// Rows with only a kind carry no target: the dispatch interpreter handles each kind with its own
// method rather than a byte copy.
constexpr FieldRow kProduct{.kind = FieldKind::ProductAndTank};
constexpr FieldRow kReference{.kind = FieldKind::Reference};
constexpr FieldRow kPreset{.kind = FieldKind::Preset};
// A refused or missing unit price leaves the lowest price, never 0.
constexpr FieldRow kUnitPrice{.kind = FieldKind::Amount,
                              .target = InDispatch(offsetof(DispatchRecord, unitPrice), 8),
                              .minimum = -kPrice,
                              .maximum = kPrice,
                              .empty = Msg::UnitPriceEmpty,
                              .problem = Msg::UnitPriceProblem,
                              .whenEmpty = Fallback::Minimum,
                              .whenRefused = Fallback::Minimum};
// Both discount-code rows write into the tank record, which the product field started with "0" in
// each code, so a field left unread keeps "0".
constexpr FieldRow kVolumeEnable{.kind = FieldKind::Text,
                                 .target = InTank(offsetof(TankRecord, volumeDiscountCode),
                                                  sizeof TankRecord::volumeDiscountCode),
                                 .limit = 8,
                                 .problem = Msg::VolumeEnableProblem};
constexpr FieldRow kCashCategory{.kind = FieldKind::Text,
                                 .target = InTank(offsetof(TankRecord, cashDiscountCode),
                                                  sizeof TankRecord::cashDiscountCode),
                                 .limit = 8,
                                 .problem = Msg::CashCategoryProblem};
// This row has no gate, so in the Ridgeway table it is always read; the standard table carries an
// equal row gated by kMiscellaneousCharge instead.
constexpr FieldRow kMiscCharge{.kind = FieldKind::Amount,
                                        .target = InTank(offsetof(TankRecord, miscellaneousCharge), 8),
                                        .minimum = -kCharge,
                                        .maximum = kCharge,
                                        .empty = Msg::MiscChargeEmpty,
                                        .problem = Msg::MiscChargeProblem};
// One target shared by two rows of the standard table, the expanded-miscellaneous row and the
// compliance row, and by the Corlan misc transaction row.
constexpr Target kMiscTransactionCode =
    InTank(offsetof(TankRecord, miscTransactionCode), sizeof TankRecord::miscTransactionCode);
// Customer fields come after the tank fields in every layout; the customer-account field clears
// the customer record, so name, street and city rows must stay after it.
constexpr FieldRow kCustomerAccount{.kind = FieldKind::CustomerAccount};
constexpr FieldRow kName{.kind = FieldKind::Name};
constexpr FieldRow kStreet{.kind = FieldKind::Text,
                           .target = InCustomer(offsetof(CustomerRecord, address1), sizeof CustomerRecord::address1),
                           .limit = 35,
                           .problem = Msg::StreetProblem};
constexpr FieldRow kCityLine{.kind = FieldKind::CityLine};
constexpr FieldRow kDirectionsFirst{.kind = FieldKind::DirectionsFirst};
constexpr FieldRow kDirectionsMore{.kind = FieldKind::DirectionsMore};

// Under tax structures 0-2 the nine tax values (or, under features 4 and 6, eight
// and a price) end with the Dispatch written; under tax structure 3 the tax code does.
constexpr FieldRow kStandardFields[] = {
    kAccess,
    kProduct,
    kReference,
    kPreset,
    kUnitPrice,
    {.kind = FieldKind::TaxValues, .count = 8, .gate = kStandardTaxes, .limit = 1},
    {.kind = FieldKind::TaxValues,
     .gate = kStandardTaxes | kNoFeaturePrice,
     .limit = 9,
     .then = Then::WriteDispatchWhenOk,
     .thenFailure = Msg::DispatchCreateFailed},
    {.kind = FieldKind::AmountWithZeroNinthTax,
     .gate = kStandardTaxes | kNetPriceFeature,
     .target = InDispatch(offsetof(DispatchRecord, feature.netPrice.deviationPrice), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::DeviationPriceEmpty,
     .problem = Msg::DeviationPriceProblem,
     .then = Then::WriteDispatchWhenOk,
     .thenFailure = Msg::DispatchCreateFailed},
    {.kind = FieldKind::AmountWithZeroNinthTax,
     .gate = kStandardTaxes | kQuenbyFeature,
     .target = InDispatch(offsetof(DispatchRecord, feature.quenby.discountPerUnit), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::DiscountPerUnitEmpty,
     .problem = Msg::DiscountPerUnitProblem,
     .then = Then::WriteDispatchWhenOk,
     .thenFailure = Msg::DispatchCreateFailed},
    {.kind = FieldKind::RequiredText,
     .gate = kImportTaxes,
     .target = InDispatch(offsetof(DispatchRecord, taxCode), sizeof DispatchRecord::taxCode),
     .limit = 8,
     .empty = Msg::TaxCodeEmpty,
     .problem = Msg::TaxCodeProblem,
     .then = Then::WriteDispatchWithAccessWhenOk,
     .thenFailure = Msg::DispatchCreateFailedForAccess},
    kVolumeEnable,
    kCashCategory,
    {.kind = FieldKind::Text,
     .gate = kExpandedMiscellaneous,
     .target = kMiscTransactionCode,
     .limit = 8,
     .problem = Msg::MiscTransactionFieldProblem},
    {.kind = FieldKind::Amount,
     .gate = kMiscellaneousCharge,
     .target = kMiscCharge.target,
     .minimum = -kCharge,
     .maximum = kCharge,
     .empty = Msg::MiscChargeEmpty,
     .problem = Msg::MiscChargeProblem},
    {.kind = FieldKind::BeginningBalance, .gate = kBeginningBalance},
    {.kind = FieldKind::Text,
     .gate = kComplianceCharge,
     .target = kMiscTransactionCode,
     .limit = 8,
     .problem = Msg::ComplianceProblem},
    {.kind = FieldKind::Text,
     .target = InTank(offsetof(TankRecord, chargeLabelOrReference), sizeof TankRecord::chargeLabelOrReference),
     .limit = 16,
     .problem = Msg::ChargeLabelProblem,
     .then = Then::RewriteTank,
     .thenFailure = Msg::TankUpdateFailed},
    kCustomerAccount,
    {.kind = FieldKind::Name, .gate = kNotTorvane},
    {.kind = FieldKind::PrintName, .gate = kTorvaneFeature},
    kStreet,
    kCityLine,
    {.kind = FieldKind::SearchName, .gate = kTorvaneFeature},
    kDirectionsFirst,
    {.kind = FieldKind::DirectionsMore, .gate = kNotTorvane},
    kDirectionsMore,
    {.kind = FieldKind::DirectionsMore, .count = 2, .gate = kFormat1Line},
};

// Ridgeway rows: access number with leading zeros dropped ("000120" becomes "120"), then
// kilometers and payment type before the price; the tax row (limit 2, count 8) fills positions 2
// to 9 and sets position 1 to "0.0"; five discount rates follow. No row here writes the dispatch;
// the permits row rewrites the tank with its location, and the end-of-record row writes the
// dispatch.
constexpr FieldRow kRidgewayFields[] = {
    {.kind = FieldKind::AccessNumberNoLeadingZeros},
    kProduct,
    kReference,
    kPreset,
    {.kind = FieldKind::Amount,
     .target = InTank(offsetof(TankRecord, kilometers), 8),
     .minimum = 0,
     .maximum = 1000000,
     .empty = Msg::KilometersEmpty,
     .problem = Msg::KilometersProblem},
    {.kind = FieldKind::PaymentType,
     .minimum = 0,
     .maximum = 7,
     .empty = Msg::PaymentTypeEmpty,
     .problem = Msg::PaymentTypeProblem},
    kUnitPrice,
    {.kind = FieldKind::TaxValuesAfterZeroFirst, .count = 8, .limit = 2},
    {.kind = FieldKind::Amount,
     .count = 5,
     .target = InDispatch(offsetof(DispatchRecord, feature.ridgeway.discountRates), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::DiscountEmpty,
     .problem = Msg::DiscountProblem},
    kVolumeEnable,
    kCashCategory,
    kMiscCharge,
    {.kind = FieldKind::Text,
     .target = InTank(offsetof(TankRecord, chargeLabelOrReference), sizeof TankRecord::chargeLabelOrReference),
     .limit = 16,
     .problem = Msg::ChargeLabelProblem},
    kCustomerAccount,
    kName,
    kStreet,
    kCityLine,
    {.kind = FieldKind::Text,
     .target = InCustomer(offsetof(CustomerRecord, purchaseOrderOrCounty), sizeof CustomerRecord::purchaseOrderOrCounty),
     .limit = 24,
     .problem = Msg::PurchaseOrderProblem},
    {.kind = FieldKind::Text,
     .target = InCustomer(offsetof(CustomerRecord, referenceOrWorkOrder), sizeof CustomerRecord::referenceOrWorkOrder),
     .limit = 8,
     .problem = Msg::CustomerReferenceProblem},
    kDirectionsFirst,
    kDirectionsMore,
    {.kind = FieldKind::PermitsAndLocation, .then = Then::RewriteTank, .thenFailure = Msg::RidgewayTankUpdateFailed},
};

// Corlan rows: nine tax values at positions 1 to 9 and no cash category; the surcharge row writes
// the dispatch even when the surcharge was refused, and the remarks and dispatch message land in
// the tank's tail, which the end-of-record row rewrites.
constexpr FieldRow kCorlanFields[] = {
    kAccess,
    kProduct,
    kReference,
    kPreset,
    kUnitPrice,
    {.kind = FieldKind::TaxValues, .count = 9, .limit = 1},
    kVolumeEnable,
    {.kind = FieldKind::Amount,
     .target = InDispatch(offsetof(DispatchRecord, feature.corlan.surchargeRate), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::SurchargeEmpty,
     .problem = Msg::SurchargeProblem,
     .then = Then::WriteDispatchAlways,
     .thenFailure = Msg::DispatchCreateFailed},
    {.kind = FieldKind::Text, .target = kMiscTransactionCode, .limit = 8, .problem = Msg::MiscTransactionFieldProblem},
    {.kind = FieldKind::Text,
     .target = InTank(offsetof(TankRecord, tail.corlan.remarks1), sizeof TankRecord::tail.corlan.remarks1),
     .limit = 24,
     .problem = Msg::RemarksFirstProblem},
    kCustomerAccount,
    kName,
    kStreet,
    kCityLine,
    {.kind = FieldKind::Text,
     .target = InTank(offsetof(TankRecord, tail.corlan.dispatchMessage), sizeof TankRecord::tail.corlan.dispatchMessage),
     .limit = 40,
     .problem = Msg::DispatchMessageProblem},
};

// Halden-Pryce rows: nine tax values, a flat and a per-unit delivery charge, four extra directions
// fields, then the tank reference, whose row rewrites the tank; the dispatch itself is written
// only by the end-of-record row, since the tank size it carries comes last.
constexpr FieldRow kHaldenPryceFields[] = {
    kAccess,
    kProduct,
    kReference,
    kPreset,
    kUnitPrice,
    {.kind = FieldKind::TaxValues, .count = 9, .limit = 1},
    kVolumeEnable,
    kCashCategory,
    {.kind = FieldKind::Amount,
     .target = InDispatch(offsetof(DispatchRecord, feature.haldenPryce.flatDeliveryCharge), 8),
     .minimum = -kCharge,
     .maximum = kCharge,
     .empty = Msg::FlatChargeEmpty,
     .problem = Msg::FlatChargeProblem},
    {.kind = FieldKind::Amount,
     .target = InDispatch(offsetof(DispatchRecord, feature.haldenPryce.perUnitDeliveryCharge), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::PerUnitChargeEmpty,
     .problem = Msg::PerUnitChargeProblem},
    kCustomerAccount,
    kName,
    kStreet,
    kCityLine,
    {.kind = FieldKind::Text,
     .target = InCustomer(offsetof(CustomerRecord, purchaseOrderOrCounty), sizeof CustomerRecord::purchaseOrderOrCounty),
     .limit = 24,
     .problem = Msg::CountyProblem},
    kDirectionsFirst,
    {.kind = FieldKind::DirectionsMore, .count = 4},
    {.kind = FieldKind::Text,
     .target = InCustomer(offsetof(CustomerRecord, referenceOrWorkOrder), sizeof CustomerRecord::referenceOrWorkOrder),
     .limit = 8,
     .problem = Msg::WorkOrderProblem},
    {.kind = FieldKind::Text,
     .target = InTank(offsetof(TankRecord, chargeLabelOrReference), sizeof TankRecord::chargeLabelOrReference),
     .limit = 16,
     .problem = Msg::TankReferenceProblem,
     .then = Then::RewriteTank,
     .thenFailure = Msg::TankUpdateFailed},
};

// The standard end-of-record field is one more directions field that then writes the customer; the
// dispatch was already written by the tax value or tax code row.
constexpr DispatchLayout kStandard{
    "standard", kStandardFields, {.kind = FieldKind::DirectionsMore, .then = Then::FinishCustomer}};

// Ridgeway's last field gives the ticket message and header; the dispatch is written with them,
// and a duplicate dispatch ends the line without writing its customer.
constexpr DispatchLayout kRidgeway{"Ridgeway",
                                   kRidgewayFields,
                                   {.kind = FieldKind::TicketSelections,
                                    .then = Then::WriteDispatchFinishOnSuccess,
                                    .thenFailure = Msg::RidgewayDispatchCreateFailed}};

// Corlan's last field is the second remark; it rewrites the tank and then writes the customer and
// always the customer account.
constexpr DispatchLayout kCorlan{"Corlan",
                                 kCorlanFields,
                                 {.kind = FieldKind::Text,
                                  .target = InTank(offsetof(TankRecord, tail.corlan.remarks2),
                                                   sizeof TankRecord::tail.corlan.remarks2),
                                  .limit = 24,
                                  .problem = Msg::RemarksSecondProblem,
                                  .then = Then::RewriteTankAndFinish,
                                  .thenFailure = Msg::TankUpdateFailed}};

// Halden-Pryce's last field is the tank size, stored in the dispatch before it is written; a
// duplicate dispatch still goes on to the customer.
constexpr DispatchLayout kHaldenPryce{"Halden-Pryce",
                                      kHaldenPryceFields,
                                      {.kind = FieldKind::Text,
                                       .target = InDispatch(offsetof(DispatchRecord, feature.haldenPryce.tankSize),
                                                            sizeof DispatchRecord::feature.haldenPryce.tankSize),
                                       .limit = 21,
                                       .problem = Msg::TankSizeProblem,
                                       .then = Then::WriteDispatchAndFinish,
                                       .thenFailure = Msg::HaldenPryceDispatchCreateFailed}};

}  // namespace

// The gate and counting logic lives in FindFieldRow; this only hands it the layout's table.
const FieldRow* FindDispatchRow(const DispatchLayout& layout, uint16_t openGates, uint32_t number, uint32_t& index) {
  return FindFieldRow(layout.fields, openGates, number, index);
}

// Each accessor returns a namespace-scope constant, so the reference stays valid for the whole
// program.
const DispatchLayout& StandardLayout() { return kStandard; }
const DispatchLayout& RidgewayLayout() { return kRidgeway; }
const DispatchLayout& CorlanLayout() { return kCorlan; }
const DispatchLayout& HaldenPryceLayout() { return kHaldenPryce; }

}  // namespace trk::tqload
