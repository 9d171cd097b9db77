// The lines of the delivery text file for a sale: the delivery line of each tank,
// the expanded charge lines of a tank group, the charge and empty-sale lines of a
// sale without delivery, and the payment line. The office configuration (tax
// field mode, expanded charges) and the Config record (record format, custom
// feature and three switches) shape them. Each line type has one writer: a
// "8" line (WriteSaleChargeLine) and a "19" line (WriteExpandedChargeLine) are
// written from the fields their callers fill, whether they carry a charge of a
// tank group, a charge of a sale or a payment.
#include <array>
#include <optional>
#include <string>

#include "schema/config_values.h"
#include "schema/text_records.h"

#include "tqread/conversion.h"
#include "tqread/fields.h"

namespace trk::tqread {

namespace {

using schema::DeliverySummaryRecord;
using schema::MiscCharge;
using schema::ReceivedPaymentRecord;
using schema::TankDeliveryRecord;
using schema::TextOf;

using schema::BeginningBalance;
using schema::ComplianceCharge;
using schema::RecordFormat;
using schema::TaxFieldMode;
using schema::TextCodeOf;
using schema::TextRecord;
// Tax field counts: nine or twenty positions, depending on the office's tax field mode; three
// positions in general-ledger mode.
constexpr int kNinePositions = 9;
constexpr int kTwentyPositions = 20;
constexpr int kLedgerPositions = 3;

// Decimal places: amounts 2, rates 4, temperatures and tenths 1. A "8" line writes its summary
// volume at tenths resolution.
constexpr int kAmountDecimals = 2;
constexpr int kRateDecimals = 4;
constexpr int kTenthsDecimals = 1;
constexpr uint8_t kSummaryVolumeResolution = schema::kTenths;

// A string key's search value: the text NUL-terminated and NUL-padded.
template <size_t KeyLength>
std::array<char, KeyLength + 1> KeyText(std::string_view text) {
  // Zero-filled first, and copy takes at most KeyLength characters, so the last byte is always NUL
  // and longer text is cut. For example, KeyText<13>("AB") gives 'A', 'B' and then twelve NULs.
  std::array<char, KeyLength + 1> key{};
  text.copy(key.data(), KeyLength);
  return key;
}

// The sum of every charge slot's total. Corlan removes it from the sale total and from the payment
// balance.
double ChargeTotals(const DeliverySummaryRecord& summary) {
  double total = 0;
  for (const MiscCharge& charge : summary.charges) total += charge.chargeTotal;
  return total;
}

// True as soon as one slot has a nonzero total. This decides between charge lines and the
// empty-sale line.
bool AnyCharge(const DeliverySummaryRecord& summary) {
  for (const MiscCharge& charge : summary.charges) {
    if (charge.chargeTotal != 0) return true;
  }
  return false;
}

// Exactly one field: amount B when nonzero, else amount A, else 0. For example, A = 50 and B = 0
// gives 50.00.
void AppendPaymentAmount(LineBuilder& line, const ReceivedPaymentRecord& payment) {
  const double amountB = payment.paymentAmountB;
  const double amountA = payment.paymentAmountA;
  if (amountB != 0) {
    line.Fixed(amountB, kAmountDecimals);
  } else if (amountA != 0) {
    line.Fixed(amountA, kAmountDecimals);
  } else {
    line.Zero();
  }
}

// "%.<decimals>f" of a value the line has, 0 for one it has not.
void FixedWhenGiven(LineBuilder& line, const std::optional<double>& value, int decimals) {
  if (value) {
    line.Fixed(*value, decimals);
  } else {
    line.Zero();
  }
}

// A stored volume as LineBuilder::Volume writes it.
std::string VolumeField(int64_t volume, uint8_t resolutionCode) {
  return volume == 0 ? std::string("0") : VolumeText(volume, resolutionCode);
}

// A joined payment's amount and type, else 0, 0.
void AppendPaymentColumns(LineBuilder& line, const ReceivedPaymentRecord* payment) {
  // Without a joined payment, two zeros keep the line's column count the same as with one.
  if (payment == nullptr) {
    line.Zeros(2);
    return;
  }
  AppendPaymentAmount(line, *payment);
  line.Integer(payment->paymentType);
}

void AppendAmounts(LineBuilder& line, const schema::PackedF64* amounts, int count) {
  // Each amount becomes a fixed field at two decimals, or a zero field.
  for (int k = 0; k < count; ++k) line.FixedOrZero(amounts[k].value, kAmountDecimals);
}

// Halden Pryce overrides the record format. Otherwise Format1 picks its own pair of types. In
// every case, the customer's presence in the Customer file picks within the pair.
TextRecord DeliveryLineType(bool customerKnown, uint8_t feature, RecordFormat recordFormat) {
  if (feature == schema::kFeatureHaldenPryce) {
    return customerKnown ? TextRecord::HaldenPryceDelivery : TextRecord::HaldenPryceDeliveryUnknownCustomer;
  }
  if (recordFormat == RecordFormat::Format1) {
    return customerKnown ? TextRecord::Format1Delivery : TextRecord::Format1DeliveryUnknownCustomer;
  }
  return customerKnown ? TextRecord::Delivery : TextRecord::DeliveryUnknownCustomer;
}

}  // namespace

// One tank's delivery line. Sale-level amounts (total, amount155, charge sum, payment and balance)
// go only on the first tank's line, so a group's sale is counted once; later tanks get zeros
// there. Each Trace call logs the buffer so far at a numbered place.
void ConversionRun::AppendDeliveryLine(std::string& text, const TankDeliveryRecord& tank,
                                       const DeliverySummaryRecord& summary, const ReceivedPaymentRecord& payment,
                                       bool paymentJoined, bool firstTank) {
  const uint8_t feature = config_.customFeature;
  LineBuilder line(text);
  // CustomerKnown looks the access number up in the Customer file. A failed or impossible read
  // counts as an unknown customer.
  line.Text(TextCodeOf(
      DeliveryLineType(CustomerKnown(TextOf(tank.accessNumber)), feature, schema::RecordFormatOf(config_))));
  line.Text(TextOf(tank.accessNumber));
  line.Volume(tank.grossVolume, tank.volumeFormat);
  line.Volume(tank.netVolume, tank.volumeFormat);
  line.Fixed(tank.temperature, kTenthsDecimals);
  Trace(1, text);
  line.Text(TextOf(summary.numberText41));
  line.Integer(summary.saleNumber);
  line.Text(TextOf(tank.head.text18));
  // Only Ridgeway has the value185 field at this position.
  if (feature == schema::kFeatureRidgeway) line.Fixed(tank.value185, kTenthsDecimals);
  line.Text(TextOf(tank.productCode));
  line.Text(TextOf(tank.text41));
  line.Zeros(2);
  line.FixedOrZero(tank.rate241, kRateDecimals);
  line.FixedOrZero(tank.amount249, kAmountDecimals);
  Trace(2, text);
  // The tank's own tax amounts are passed, so the amount and general-ledger modes have figures to
  // write.
  AppendTaxFields(line, TextOf(tank.taxCode), tank.taxAmounts);
  Trace(3, text);
  line.FixedOrZero(tank.amount426, kAmountDecimals);
  if (feature == schema::kFeatureRidgeway) {
    // Ridgeway writes every variant value at four decimals.
    for (const schema::PackedF64& value : tank.variantValues) line.FixedOrZero(value.value, kRateDecimals);
  }
  line.FixedOrZero(tank.amount459, kAmountDecimals);
  // Halden Pryce puts variantValues[3] here. The others write ChargeSum, which is 0 for later
  // tanks, for Corlan and for an expanded file.
  line.FixedOrZero(feature == schema::kFeatureHaldenPryce ? tank.variantValues[3].value : ChargeSum(summary, firstTank),
                   kAmountDecimals);
  // The two optional fields follow the Config switches. The compliance field is charge slot 1's
  // total.
  if (schema::BeginningBalanceOf(config_) == BeginningBalance::Present) line.FixedOrZero(summary.beginningBalance, kAmountDecimals);
  if (schema::ComplianceChargeOf(config_) == ComplianceCharge::Present) line.FixedOrZero(summary.charges[1].chargeTotal, kAmountDecimals);
  Trace(4, text);
  // For Corlan, the first tank carries the total without the charges. For example, a total of 120
  // with charges of 15 and 5 gives 100.00.
  if (!firstTank) {
    line.Zero();
  } else if (feature == schema::kFeatureCorlan) {
    line.FixedOrZero(summary.totalAmount - ChargeTotals(summary), kAmountDecimals);
  } else {
    line.FixedOrZero(summary.totalAmount, kAmountDecimals);
  }
  // Corlan writes variantValues[1] on every tank. The others write amount155 on the first tank
  // only.
  if (feature == schema::kFeatureCorlan) {
    line.FixedOrZero(tank.variantValues[1].value, kAmountDecimals);
  } else if (firstTank) {
    line.FixedOrZero(summary.amount155, kAmountDecimals);
  } else {
    line.Zero();
  }
  Trace(5, text);
  AppendPaymentFields(line, tank, summary, payment, paymentJoined, firstTank);
  Trace(6, text);
  // Torvane writes value185 with no decimals.
  if (feature == schema::kFeatureTorvane) line.Fixed(tank.value185, 0);
  line.Integer(tank.value166);
  // text70 is padded to 16 characters for Halden Pryce and to 8 otherwise.
  line.Padded(TextOf(summary.text70), feature == schema::kFeatureHaldenPryce ? 16 : 8);
  if (feature == schema::kFeatureRidgeway) {
    line.Padded(TextOf(summary.text96), 24);
    line.Padded(TextOf(summary.text87), 8);
    // The three tank texts form one 24-character field: 10, 10 and 4.
    line.Text(PaddedText(TextOf(tank.text144), 10) + PaddedText(TextOf(tank.text155), 10) +
              PaddedText(TextOf(tank.text140), 4));
  } else if (feature == schema::kFeatureHaldenPryce) {
    line.Padded(TextOf(summary.text87), 8);
    line.Padded(TextOf(tank.text78), 16);
    line.Padded(TextOf(tank.text144), 10);
  }
  Trace(7, text);
  line.CutTo8(TextOf(tank.startDate));
  line.CutTo8(TextOf(tank.startTime));
  line.CutTo8(TextOf(tank.endDate));
  line.CutTo8(TextOf(tank.endTime));
  // Trailing blank fields by feature: Corlan 16 spaces, Halden Pryce four fields of 40, Format1
  // fields of 24, 24 and 16. Any other configuration adds none.
  if (feature == schema::kFeatureCorlan) {
    line.Spaces(16);
  } else if (feature == schema::kFeatureHaldenPryce) {
    for (int i = 0; i < 4; ++i) line.Spaces(40);
  } else if (schema::RecordFormatOf(config_) == RecordFormat::Format1) {
    line.Spaces(24);
    line.Spaces(24);
    line.Spaces(16);
  }
  line.EndLine();
  Trace(8, text);
}

// The charges that the first tank's line carries (slot 1 has a field of its own
// under the compliance charge); an expanded file lists them on "19" lines instead.
double ConversionRun::ChargeSum(const DeliverySummaryRecord& summary, bool firstTank) const {
  // Corlan lists its charges on "19" lines, so this field stays 0. For example, with slots of 10,
  // 3 and 2 the sum is 12 when the compliance charge is present, because slot 1 has its own field,
  // and 15 when it is absent.
  if (config_.customFeature == schema::kFeatureCorlan) return 0;
  if (!firstTank || officeConfig_.expandedMiscellaneous != 0) return 0;
  double sum = summary.charges[0].chargeTotal + summary.charges[2].chargeTotal;
  if (schema::ComplianceChargeOf(config_) != ComplianceCharge::Present) sum += summary.charges[1].chargeTotal;
  return sum;
}

void ConversionRun::AppendPaymentFields(LineBuilder& line, const TankDeliveryRecord& tank,
                                        const DeliverySummaryRecord& summary, const ReceivedPaymentRecord& payment,
                                        bool paymentJoined, bool firstTank) {
  const uint8_t feature = config_.customFeature;
  // Verlund writes four fields: the payment amount and type (first tank with a joined payment
  // only), then two texts of the Totals record for the tank's product.
  if (feature == schema::kFeatureVerlund) {
    const schema::TotalizerRecord& totals = TotalsOfProduct(TextOf(tank.productCode));
    if (firstTank && paymentJoined) {
      AppendPaymentAmount(line, payment);
      line.Integer(payment.paymentType);
    } else {
      line.Zeros(2);
    }
    line.Text(TextOf(totals.text54));
    line.Text(TextOf(totals.text28));
    return;
  }
  // Amount, type and balance become zeros on later tanks, and on a first tank without a joined
  // payment unless the feature is Corlan.
  if (!firstTank || !(paymentJoined || feature == schema::kFeatureCorlan)) {
    line.Zeros(3);
    return;
  }
  AppendPaymentAmount(line, payment);
  line.Integer(payment.paymentType);
  // The balance left after the payment, with the discount (amount155) added back.
  double balance = summary.totalAmount - (payment.paymentAmountA + payment.paymentAmountB) - summary.amount155;
  // For Corlan, a nonzero balance also drops the charges. For example, a total of 100, payment 30,
  // amount155 of 0 and charges of 20 give 50.00.
  if (balance != 0 && feature == schema::kFeatureCorlan) balance -= ChargeTotals(summary);
  // An exact zero balance is written as 0; otherwise amount155 is added back. For example, a total
  // of 100, payment A of 30 and amount155 of 10 give a balance of 60, written as 70.00.
  if (balance == 0) {
    line.Zero();
  } else {
    line.Fixed(balance + summary.amount155, kAmountDecimals);
  }
}

void ConversionRun::AppendTankGroupChargeLines(std::string& text, const DeliverySummaryRecord& summary,
                                               const TankDeliveryRecord& lastTank) {
  const uint8_t feature = config_.customFeature;
  // Corlan always counts as expanded. No lines are written under simultaneous delivery, or when
  // every slot is zero.
  const bool expanded = feature == schema::kFeatureCorlan || officeConfig_.expandedMiscellaneous != 0;
  if (!expanded || config_.simultaneousDelivery != 0 || !AnyCharge(summary)) return;
  // Every "19" line of the group carries the last tank's volume: net, or gross when net is zero.
  const int32_t net = lastTank.netVolume;
  const int32_t gross = lastTank.grossVolume;
  // One "19" line per nonzero slot. The tax fields follow the mode without amounts, and the
  // payment columns are zeros.
  for (const MiscCharge& charge : summary.charges) {
    if (charge.chargeTotal == 0) continue;
    ExpandedChargeLine line{.accessNumber = TextOf(summary.accessNumber),
                            .chargeCode = TextOf(charge.chargeCode),
                            .quantity = charge.quantity,
                            .unitPrice = charge.unitPrice,
                            .number = std::string(TextOf(summary.numberText41)),
                            .sale = std::to_string(summary.saleNumber),
                            .volume = VolumeField(net != 0 ? net : gross, lastTank.volumeFormat),
                            .taxFields = ChargeTaxFields::OfTaxFieldMode,
                            .taxCode = TextOf(charge.chargeTaxCode),
                            .tax = charge.chargeTax,
                            .total = double{charge.chargeTotal},
                            .paymentColumns = false,
                            .date = TextOf(summary.summaryDate),
                            .time = TextOf(summary.summaryTime)};
    // Only Corlan repeats the total; other features write 0 in that column.
    if (feature == schema::kFeatureCorlan) line.totalAgain = double{charge.chargeTotal};
    WriteExpandedChargeLine(text, line, nullptr);
    Trace(9, text);
  }
}

// One charge line per nonzero slot of a sale without delivery, as a "8" line or, in an expanded
// file, a "19" line. It returns false when slot 0 is zero or no payment was given, because then no
// line carried the payment.
bool ConversionRun::AppendSaleLines(std::string& text, const DeliverySummaryRecord& summary,
                                    const ReceivedPaymentRecord* payment) {
  const bool expanded = officeConfig_.expandedMiscellaneous != 0;
  bool paymentWritten = false;
  for (int slot = 0; slot < schema::kMiscChargeSlots; ++slot) {
    const MiscCharge& charge = summary.charges[slot];
    if (charge.chargeTotal == 0) continue;
    // The sale's payment goes into the line of slot 0.
    const ReceivedPaymentRecord* linePayment = slot == 0 ? payment : nullptr;
    paymentWritten = paymentWritten || linePayment != nullptr;
    const double chargeTax = charge.chargeTax;
    const double chargeTotal = charge.chargeTotal;
    if (!expanded) {
      // Taxable is total minus tax. It is written only when both are nonzero. Untaxed carries the
      // whole total when there is no tax. For example, a total of 10.80 with tax 0.80 gives
      // taxable 10.00; with tax 0, untaxed is 10.80.
      const double taxable = chargeTotal - chargeTax;
      SaleChargeLine line{.accessNumber = TextOf(summary.accessNumber),
                          .chargeCode = TextOf(charge.chargeCode),
                          .number = LeadingInteger(TextOf(summary.numberText41)),
                          .sale = LeadingInteger(TextOf(summary.numberText49)),
                          .volumeTenths = summary.summaryVolume,
                          .rate = ChargeTaxRate(charge),
                          .date = TextOf(summary.summaryDate),
                          .time = TextOf(summary.summaryTime)};
      if (chargeTax != 0 && taxable != 0) line.taxable = taxable;
      if (chargeTax == 0) line.untaxed = chargeTotal;
      // Only slot 0's line carries the sale total; the other slots write 0.
      if (slot == 0) line.total = double{summary.totalAmount};  // a copy: record fields are unaligned
      WriteSaleChargeLine(text, line, linePayment);
    } else {
      // The expanded line takes the sale from numberText49's leading integer. A tank group's line
      // uses saleNumber. The volume defaults to "0", the tax fields to nine rates, and the payment
      // columns stay on.
      const std::string sale = std::to_string(LeadingInteger(TextOf(summary.numberText49)));
      WriteExpandedChargeLine(text,
                              {.accessNumber = TextOf(summary.accessNumber),
                               .chargeCode = TextOf(charge.chargeCode),
                               .quantity = charge.quantity,
                               .unitPrice = charge.unitPrice,
                               .number = std::to_string(LeadingInteger(TextOf(summary.numberText41))),
                               .sale = sale,
                               .taxCode = TextOf(charge.chargeTaxCode),
                               .tax = chargeTax,
                               .total = chargeTotal,
                               .date = TextOf(summary.summaryDate),
                               .time = TextOf(summary.summaryTime)},
                              linePayment);
    }
    Trace(10, text);
  }
  // A sale with no charge still gets one empty-sale line, with the summary date and time written
  // twice.
  if (!AnyCharge(summary)) {
    LineBuilder line(text);
    line.Text(TextCodeOf(TextRecord::EmptySale));
    line.Text(TextOf(summary.accessNumber));
    line.Zeros(2);
    line.Integer(summary.saleNumber);
    line.Zeros(4);
    line.Text(TextOf(summary.text70));
    line.CutTo8(TextOf(summary.summaryDate));
    line.CutTo8(TextOf(summary.summaryTime));
    line.CutTo8(TextOf(summary.summaryDate));
    line.CutTo8(TextOf(summary.summaryTime));
    line.EndLine();
    Trace(11, text);
  }
  return paymentWritten;
}

// A payment line has the shape of a sale's charge line with an empty charge code
// and zero charge fields, so that the payment amount stands in the same column
// as on every other line of its type that the accounting system imports.
void ConversionRun::AppendPaymentLine(std::string& text, const ReceivedPaymentRecord& payment) {
  const std::string_view access = TextOf(payment.accessNumber);
  const int64_t number = LeadingInteger(TextOf(payment.numberText102));
  const int64_t sale = LeadingInteger(TextOf(payment.numberText110));
  const std::string_view date = TextOf(payment.head.transDate);
  const std::string_view time = TextOf(payment.head.transTime);
  // The fields left out keep their defaults: an empty charge code, zero charge fields and, on a
  // "19" line, volume "0" and nine rate fields for an empty tax code.
  if (officeConfig_.expandedMiscellaneous == 0) {
    WriteSaleChargeLine(
        text, {.accessNumber = access, .number = number, .sale = sale, .date = date, .time = time}, &payment);
  } else {
    WriteExpandedChargeLine(text,
                            {.accessNumber = access,
                             .number = std::to_string(number),
                             .sale = std::to_string(sale),
                             .date = date,
                             .time = time},
                            &payment);
  }
  Trace(12, text);
}

// The field order of a "8" line: code, access number, charge code, number, sale, volume, taxable,
// rate, untaxed, total, payment amount and type, 0, then date and time cut to 8 characters. An
// absent optional is written as 0.
void ConversionRun::WriteSaleChargeLine(std::string& text, const SaleChargeLine& fields,
                                        const ReceivedPaymentRecord* payment) {
  LineBuilder line(text);
  line.Text(TextCodeOf(TextRecord::SaleCharge));
  line.Text(fields.accessNumber);
  line.Text(fields.chargeCode);
  line.Integer(fields.number);
  line.Integer(fields.sale);
  line.Volume(fields.volumeTenths, kSummaryVolumeResolution);
  FixedWhenGiven(line, fields.taxable, kAmountDecimals);
  FixedWhenGiven(line, fields.rate, kRateDecimals);
  FixedWhenGiven(line, fields.untaxed, kAmountDecimals);
  FixedWhenGiven(line, fields.total, kAmountDecimals);
  AppendPaymentColumns(line, payment);
  line.Zero();
  line.CutTo8(fields.date);
  line.CutTo8(fields.time);
  line.EndLine();
}

// The sale is written twice, and the tax fields depend on the taxFields setting. Payment columns
// that are turned off stay 0, 0 even when a payment is passed.
void ConversionRun::WriteExpandedChargeLine(std::string& text, const ExpandedChargeLine& fields,
                                            const ReceivedPaymentRecord* payment) {
  LineBuilder line(text);
  line.Text(TextCodeOf(TextRecord::ExpandedCharge));
  line.Text(fields.accessNumber);
  line.Text(fields.chargeCode);
  line.FixedOrZero(fields.quantity, kAmountDecimals);
  line.FixedOrZero(fields.unitPrice, kRateDecimals);
  line.Text(fields.number);
  line.Text(fields.sale);
  line.Text(fields.sale);
  line.Text(fields.volume);
  if (fields.taxFields == ChargeTaxFields::OfTaxFieldMode) {
    AppendTaxFields(line, fields.taxCode, nullptr);
  } else {
    AppendChargeRateFields(line, fields.taxCode);
  }
  line.FixedOrZero(fields.tax, kAmountDecimals);
  FixedWhenGiven(line, fields.total, kAmountDecimals);
  if (fields.paymentColumns) {
    AppendPaymentColumns(line, payment);
  } else {
    line.Zeros(2);
  }
  FixedWhenGiven(line, fields.totalAgain, kAmountDecimals);
  line.Zero();
  line.CutTo8(fields.date);
  line.CutTo8(fields.time);
  line.EndLine();
}

void ConversionRun::AppendTaxFields(LineBuilder& line, std::string_view taxCode, const schema::PackedF64* taxAmounts) {
  // A charge slot passes null amounts. In the nine- and twenty-amount modes and in general-ledger
  // mode it then gets no tax fields at all, while a delivery gets its amounts.
  const TaxFieldMode mode = schema::TaxFieldModeOf(officeConfig_);
  switch (mode) {
    case TaxFieldMode::TaxCodeText:
      line.Text(taxCode);
      return;
    case TaxFieldMode::NineAmounts:
    case TaxFieldMode::TwentyAmounts:
      if (taxAmounts) {
        AppendAmounts(line, taxAmounts, mode == TaxFieldMode::NineAmounts ? kNinePositions : kTwentyPositions);
      }
      return;
    case TaxFieldMode::NineRates:
    case TaxFieldMode::TwentyRates: {
      const int positions = mode == TaxFieldMode::NineRates ? kNinePositions : kTwentyPositions;
      // A tax code that is found gives its rates. When it is not found, a delivery falls back to
      // its amounts and a charge slot to zeros.
      if (const auto record = Taxes().Code(taxCode, ReportLookup())) {
        AppendTaxRates(line, *record, positions);
      } else if (taxAmounts) {
        AppendAmounts(line, taxAmounts, positions);
      } else {
        line.Zeros(positions);
      }
      return;
    }
    case TaxFieldMode::GeneralLedger: {
      if (!taxAmounts) return;
      const auto record = Taxes().Code(taxCode, ReportLookup());
      // An unknown tax code in general-ledger mode writes the first nine amounts instead of the
      // three ledger groups.
      if (!record) {
        AppendAmounts(line, taxAmounts, kNinePositions);
        return;
      }
      // Each ledger position writes three fields: rate, reference and amount. An empty reference
      // writes 0, 0 before the amount. A reference that is not found writes 0 and the reference as
      // stored.
      for (int k = 0; k < kLedgerPositions; ++k) {
        const std::string_view reference = TextOf(record->reference[k]);
        if (reference.empty()) {
          line.Zeros(2);
        } else if (const auto tax = Taxes().Tax(reference, ReportLookup())) {
          line.Fixed(tax->rate, kRateDecimals);
          line.Text(TextOf(tax->reference));
        } else {
          line.Zero();
          line.Text(reference);
        }
        line.Fixed(taxAmounts[k].value, kAmountDecimals);
      }
      return;
    }
    default:
      return;  // no tax fields in a mode the office does not offer
  }
}

void ConversionRun::AppendTaxRates(LineBuilder& line, const schema::TaxCodeRecord& taxCode, int positions) {
  // An empty reference or a tax that is not found gives 0. Lookup failures go through
  // ReportLookup.
  for (int k = 0; k < positions; ++k) {
    const std::string_view reference = TextOf(taxCode.reference[k]);
    const auto tax = reference.empty() ? std::nullopt : Taxes().Tax(reference, ReportLookup());
    if (tax) {
      line.FixedOrZero(tax->rate, kRateDecimals);
    } else {
      line.Zero();
    }
  }
}

// The nine rate fields of an expanded charge line of a sale without delivery,
// whatever the tax field mode.
void ConversionRun::AppendChargeRateFields(LineBuilder& line, std::string_view taxCode) {
  // With no tax code, nine zeros are written and no lookup is made.
  if (taxCode.empty()) {
    line.Zeros(kNinePositions);
    return;
  }
  // A charge line's lookups are reported with the charge's own wording and count as errors.
  const TaxLookup::Report report = [this](FileIndex file, uint8_t rc, std::string_view key) {
    errorSeen_ = true;
    Log(file == FileIndex::TaxCode ? Msg::ChargeTaxCodeLookupFailed : Msg::ChargeTaxLookupFailed,
        schema::FileNameOf(file), rc, key);
  };
  // Here errorSeen_ is set directly, and the message depends on whether the tax-code file or the
  // tax file failed.
  const auto record = Taxes().Code(taxCode, report);
  if (!record) {
    line.Zeros(kNinePositions);
    return;
  }
  for (int k = 0; k < kNinePositions; ++k) {
    const std::string_view reference = TextOf(record->reference[k]);
    const auto tax = reference.empty() ? std::nullopt : Taxes().Tax(reference, report);
    if (tax) {
      line.FixedOrZero(tax->rate, kRateDecimals);
    } else {
      line.Zero();
    }
  }
}

// The rate of a charge line: the percent and tax-on-tax rates of the charge's tax
// code added up; none when the charge carries no tax. Its lookups report nothing.
std::optional<double> ConversionRun::ChargeTaxRate(const MiscCharge& charge) {
  const std::string_view code = TextOf(charge.chargeTaxCode);
  // No rate when the code is empty or the tax is zero. A code that is found but has no percent or
  // tax-on-tax entries gives 0, not none.
  if (code.empty() || charge.chargeTax == 0) return std::nullopt;
  const auto record = Taxes().Code(code, nullptr);
  if (!record) return std::nullopt;
  double rate = 0;
  for (int k = 0; k < kNinePositions; ++k) {
    const std::string_view reference = TextOf(record->reference[k]);
    const auto tax = reference.empty() ? std::nullopt : Taxes().Tax(reference, nullptr);
    // Only percent and tax-on-tax types add up. For example, entries of percent 5, tax-on-tax 1
    // and another type of 2 give 6.
    if (tax && (tax->type == schema::kTaxPercent || tax->type == schema::kTaxOnTax)) rate += tax->rate;
  }
  return rate;
}

const schema::TotalizerRecord& ConversionRun::TotalsOfProduct(std::string_view productCode) {
  // totals_ works as a one-record cache. A repeated product code reads nothing, and every other
  // code replaces it.
  if (TextOf(totals_.productCode) == productCode) return totals_;
  const uint16_t handle = Handle(FileIndex::Totals);
  const auto key = schema::TotalsProductKey(productCode);
  schema::TotalizerRecord found{};
  // Handle 0 means the Totals file is not open. That case is treated as an open error and is not
  // reported.
  const uint8_t rc = handle != 0 ? OKVReadRecEQ(handle, 0, key.data(), &found) : OKV_OPEN_ERROR;
  if (rc != OKV_SUCCESS && rc != OKV_OPEN_ERROR) {
    ReportEngine(Msg::TotalsLookupFailed, OKV_OP_READ_REC_EQ, FileIndex::Totals, rc, {productCode});
  }
  // A failed read caches an empty record, so the texts written from it are empty.
  totals_ = rc == OKV_SUCCESS ? found : schema::TotalizerRecord{};
  return totals_;
}

bool ConversionRun::CustomerKnown(std::string_view accessNumber) {
  // Any read result other than success, including an unopened Customer file, makes the customer
  // unknown, and nothing is reported.
  const uint16_t handle = Handle(FileIndex::Customer);
  if (handle == 0) return false;
  // Customer keys are 13 characters plus NUL.
  const auto key = KeyText<13>(accessNumber);
  schema::CustomerRecord customer{};
  return OKVReadRecEQ(handle, 0, key.data(), &customer) == OKV_SUCCESS;
}

TaxLookup::Report ConversionRun::ReportLookup() {
  // Delivery-line lookups use the standard engine report. Charge lines use their own report in
  // AppendChargeRateFields instead.
  return [this](FileIndex file, uint8_t rc, std::string_view key) {
    ReportEngine(file == FileIndex::TaxCode ? Msg::TaxCodeLookupFailed : Msg::TaxLookupFailed, OKV_OP_READ_REC_EQ,
                 file, rc, {key});
  };
}

void ConversionRun::Trace(int place, const std::string& text) {
  // The trace line carries the place number, the whole buffer so far and its length. Log drops it
  // when the variant has no format for BufferTrace.
  if (!options_.omitTraceLines) Log(Msg::BufferTrace, place, std::string_view(text), text.size());
}

}  // namespace trk::tqread
