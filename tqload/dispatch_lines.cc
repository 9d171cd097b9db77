// Dispatch lines (see dispatch_lines.h).
#include "tqload/dispatch_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>

#include "schema/text_records.h"
#include "tqlib/tqlib.h"

namespace trk::tqload {

namespace {

using schema::SetText;
using schema::TextOf;

// Length bounds in characters of trimmed text: a longer access number or product code is refused,
// while names and the city line are cut to fit.
constexpr size_t kAccessNumberMax = 12;
constexpr size_t kProductCodeMax = 8;
constexpr size_t kNameMax = 35;
constexpr size_t kCityMax = 19;
constexpr size_t kDirectionsMax = 255;
// Bound on the tank numbers tried for one tank, so a long run of taken numbers cannot loop without
// end.
constexpr uint32_t kTankNumberAttempts = 100000;
// Indexed by the resolution code derived from the preset's decimals, as in PresetField.
constexpr double kMaxPresetByCode[] = {9999999.99, 9999999.9, 9999999};

// Each family of dispatch lines runs net, gross, price, no preset.
uint8_t PresetKindOf(uint8_t recordType) {
  using schema::TextRecord;
  // Each family lists its record types in the order net, gross, price, no preset, so a type's
  // place past the first of its family picks the kind: the type two past the first is a price
  // preset.
  constexpr uint8_t kKindInFamily[] = {schema::kPresetNet, schema::kPresetGross, schema::kPresetPrice, schema::kNoPreset};
  for (const TextRecord first : {TextRecord::NetPresetDispatch, TextRecord::HaldenPryceNetPresetDispatch,
                                 TextRecord::Format1NetPresetDispatch}) {
    if (schema::InDispatchFamily(recordType, first)) return kKindInFamily[recordType - schema::CodeOf(first)];
  }
  return schema::kNoPreset;
}

// Each byte goes through unsigned char so std::toupper never sees a negative value; the folded
// text keys the tank counters, so access numbers differing only in case share one.
std::string FoldCase(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return folded;
}

// "1234.5" has one decimal; false when the text has two points or more than two decimals.
bool CountDecimals(std::string_view text, unsigned& decimals) {
  // "12.50" gives two decimals and "12" none; "12.505" and "1.2.3" give false.
  const size_t point = text.find('.');
  decimals = 0;
  if (point == std::string_view::npos) return true;
  const std::string_view after = text.substr(point + 1);
  if (after.find('.') != std::string_view::npos || after.size() > 2) return false;
  decimals = static_cast<unsigned>(after.size());
  return true;
}

}  // namespace

// The line is closed first so any refusal leaves it closed and later fields are skipped;
// accessNumberRead_ is set even then, so the end-of-record check knows a fault was already
// reported. The trimmed number must be 1 to 12 characters.
uint8_t DispatchLines::AccessNumberField(std::string_view text, bool dropLeadingZeros) {
  lineOpen_ = false;
  accessNumberRead_ = true;
  if (text.empty()) {
    run_.Log(Msg::AccessNumberEmpty);
    return kRequiredEmpty;
  }
  std::string_view access = TrimTrailingSpaces(text);
  const uint8_t rc = access.empty() ? kRequiredEmpty : access.size() > kAccessNumberMax ? kOutOfRange : kFieldOk;
  if (rc != kFieldOk) {
    run_.Log(Msg::AccessNumberProblem, rc);
    return rc;
  }
  // "000120" becomes "120"; an all-zero number such as "000" becomes empty, since the prefix
  // removed is capped at the whole length.
  if (dropLeadingZeros) access.remove_prefix(std::min(access.find_first_not_of('0'), access.size()));
  accessNumber_ = access;
  // The dispatch starts on route "1", sequence 1; its tank number is filled in once the tank is
  // created.
  dispatch_ = {};
  SetText(dispatch_.route, "1");
  dispatch_.sequence = 1;
  SetText(dispatch_.accessNumber, accessNumber_);
  // A line cut short before its customer fields still writes its own customer,
  // never the previous line's.
  customer_ = {};
  SetText(customer_.accessNumber, accessNumber_);
  SetText(customer_.account, accessNumber_);
  // Payment type and the tank flag are reset so nothing of the previous line carries into this
  // one.
  paymentType_ = 0;
  tankCreated_ = false;
  lineOpen_ = true;
  return kFieldOk;
}

// The tank flag is cleared first so a refused product code leaves no tank for RewriteTank to
// write.
uint8_t DispatchLines::ProductAndTankField(std::string_view text) {
  tankCreated_ = false;
  const std::string_view code = TrimTrailingSpaces(text);
  const uint8_t codeRc = code.empty() ? kRequiredEmpty : code.size() > kProductCodeMax ? kOutOfRange : kFieldOk;
  if (codeRc != kFieldOk) {
    run_.Log(Msg::ProductCodeProblem, codeRc);
    return OKV_OPEN_ERROR;  // the code this field has always reported
  }
  schema::ProductRecord product{};
  // The product result is returned only when the tank was created; a failed tank's result takes
  // precedence.
  const uint8_t productRc = ReadOrCreateProduct(run_, code, product);

  // The tank starts with both discount codes "0" and this line's access number and product code.
  tank_ = {};
  SetText(tank_.cashDiscountCode, "0");
  SetText(tank_.volumeDiscountCode, "0");
  SetText(tank_.accessNumber, accessNumber_);
  SetText(tank_.accessNumberAgain, accessNumber_);
  SetText(tank_.productCode, code);
  const uint8_t tankRc = AddTankForAccount();
  return tankRc != OKV_SUCCESS ? tankRc : productRc;
}

uint8_t DispatchLines::AddTankForAccount() {
  // Tanks are numbered 1, 2, ... per account: the lowest number not yet taken.
  uint32_t& last = lastTankNumber_[FoldCase(accessNumber_)];
  uint32_t number = last;
  uint8_t rc = OKV_DUPLICATE_KEY;
  // The loop stops at the first result other than a duplicate key, or after 100000 tries.
  for (uint32_t attempt = 0; rc == OKV_DUPLICATE_KEY && attempt < kTankNumberAttempts; ++attempt) {
    SetText(tank_.tankNumber, std::to_string(++number));
    rc = run_.Catalogue().AddCatalogueRecord(FileIndex::Tank, &tank_);
  }
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::TankCreateFailed, rc);
    return rc;
  }
  last = number;
  tankCreated_ = true;
  SetText(dispatch_.tankNumber, TextOf(tank_.tankNumber));
  return OKV_SUCCESS;
}

// The reference is cut to 10 characters without trimming.
void DispatchLines::ReferenceField(std::string_view text) { SetText(dispatch_.reference, text.substr(0, 10)); }

uint8_t DispatchLines::PresetField(const Field& field) {
  // The preset kind is stored before the empty check, so it is set even on a line the empty field
  // closes.
  const uint8_t kind = PresetKindOf(field.recordType);
  dispatch_.presetKind = kind;
  if (field.text.empty()) {
    run_.Log(Msg::PresetEmpty);
    lineOpen_ = false;
    return kRequiredEmpty;
  }
  uint8_t rc = kFieldOk;
  // With no preset the field must still be non-empty, but its text is ignored and the preset is
  // volume 0 in tenths.
  if (kind == schema::kNoPreset) {
    dispatch_.preset.quantity.volume = 0;
    dispatch_.preset.quantity.resolution = schema::kTenths;
  } else if (kind == schema::kPresetPrice) {
    double amount = 0;
    // A price preset must lie in 0 to 9999999.99.
    rc = ConvertDouble(field.text, 0, 9999999.99, amount);
    if (rc != kFieldOk) {
      run_.Log(Msg::PresetProblem, rc);
    } else {
      dispatch_.preset.amount = amount;
    }
  } else {
    const std::string volumeText(TrimTrailingSpaces(field.text));
    unsigned decimals = 0;
    uint32_t volume = 0;
    if (!CountDecimals(volumeText, decimals)) {
      rc = kOutOfRange;
      run_.Log(Msg::PresetFormat, rc);
    } else {
      // "250.5" gives code 1 and so a maximum of 9999999.9; no decimals or two give code 0.
      const auto code = static_cast<uint8_t>(decimals == 0 ? 0u : 2 - decimals);
      const double value = DecimalValue(volumeText);
      if (!(value >= 0 && value <= kMaxPresetByCode[code])) {
        rc = kOutOfRange;
        run_.Log(Msg::PresetRange);
      } else if (!IsVolume(volumeText.c_str(), code, &volume)) {
        rc = kWrongType;
        run_.Log(Msg::PresetVolume, rc);
      } else {
        dispatch_.preset.quantity.volume = volume;
        dispatch_.preset.quantity.resolution = code;
      }
    }
  }
  // Any refused preset closes the line, so no later field runs and no dispatch is written for it.
  if (rc != kFieldOk) lineOpen_ = false;
  return rc;
}

// An empty balance returns before the account record is reset; otherwise the balance, in
// -999999.99 to 999999.99, is stored at once, replacing an account record already there.
uint8_t DispatchLines::BeginningBalanceField(std::string_view text) {
  if (text.empty()) {
    run_.Log(Msg::BalanceEmpty);
    return kRequiredEmpty;
  }
  custAcct_ = {};
  SetText(custAcct_.accessNumber, accessNumber_);
  double balance = 0;
  uint8_t rc = ConvertDouble(text, -999999.99, 999999.99, balance);
  if (rc != kFieldOk) {
    run_.Log(Msg::BalanceProblem, rc);
    return rc;
  }
  custAcct_.balance = balance;
  const char* name = schema::FileNameOf(FileIndex::CustAcct);
  rc = run_.Catalogue().AddCatalogueRecord(FileIndex::CustAcct, &custAcct_);
  if (rc == OKV_DUPLICATE_KEY) {
    schema::CustAcctRecord existing{};
    rc = OKVReadRecEQ(run_.Handle(FileIndex::CustAcct), 0, custAcct_.accessNumber, &existing);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::ExistingReadFailed, name, rc);
      return rc;
    }
    rc = OKVUpdateRec(run_.Handle(FileIndex::CustAcct), &custAcct_);
    if (rc != OKV_SUCCESS) run_.Log(Msg::UpdateRecordFailed, name, rc);
  } else if (rc != OKV_SUCCESS) {
    run_.Log(Msg::CreateRecordFailed, name, rc);
  }
  return rc;
}

// A payment type is read as an amount (a refused one is 0); its whole part is kept.
uint8_t DispatchLines::PaymentTypeField(const FieldRow& row, std::string_view text) {
  // The account record is cleared because FinishCustomer takes the payment type from paymentType_,
  // not from this record.
  custAcct_ = {};
  FieldRow amount = row;
  amount.kind = FieldKind::Amount;
  double paymentType = 0;
  const uint8_t rc = ConvertValueField(amount, 0, text, reinterpret_cast<char*>(&paymentType), run_);
  // The cast keeps the whole part, so 3.7 gives 3; a refused value leaves 0.
  paymentType_ = static_cast<uint8_t>(paymentType);
  return rc;
}

uint8_t DispatchLines::RewriteTank(Msg failure) {
  // Only this line's own tank is rewritten; without one, the handle's current
  // record would be an earlier line's tank.
  if (!tankCreated_) return kFieldOk;
  const uint8_t rc = OKVUpdateRec(run_.Handle(FileIndex::Tank), &tank_);
  // A failed rewrite is reported with the tank file's name and the message the row gives.
  if (rc != OKV_SUCCESS) run_.Log(failure, schema::FileNameOf(FileIndex::Tank), rc);
  return rc;
}

uint8_t DispatchLines::CustomerAccountField(std::string_view text) {
  // The customer record is started again here, so fields set before the account field do not
  // survive it.
  customer_ = {};
  SetText(customer_.accessNumber, accessNumber_);
  const std::string_view account = TrimTrailingSpaces(text);
  // One byte of the member is held back; a longer account is refused without a message and the
  // account stays empty.
  if (account.size() > sizeof customer_.account - 1) return kOutOfRange;
  // An empty account field takes the access number as the account.
  SetText(customer_.account, account.empty() ? std::string_view(accessNumber_) : account);
  return kFieldOk;
}

void DispatchLines::NameField(std::string_view text, bool printNameOnly) {
  const std::string_view name = text.substr(0, kNameMax);
  SetText(customer_.printName, name);
  // A print-name field leaves the search name for the separate search-name field that follows
  // under the same feature.
  if (!printNameOnly) SetText(customer_.searchName, name);
}

uint8_t DispatchLines::CityLineField(std::string_view text) {
  // Without address parsing the whole city line, cut to 35 characters, goes to the second address
  // line.
  if (!run_.config.parseAddress) {
    SetText(customer_.address2, text.substr(0, kNameMax));
    return kFieldOk;
  }
  const std::string_view line = TrimTrailingSpaces(text);
  // Example: "Avon, OH 44011" has its comma at 4, so city is "Avon", the state starts at 6 and
  // reads "OH", and the zip is "44011" from 9 on.
  const size_t comma = line.find(',');
  if (comma == std::string_view::npos) {
    // A line without a comma fits the city only up to 19 characters; longer, it goes to the second
    // address line instead.
    if (line.size() > kCityMax) {
      SetText(customer_.address2, line.substr(0, kNameMax));
    } else {
      SetText(customer_.city, line);
    }
    return kFieldOk;
  }
  SetText(customer_.city, line.substr(0, std::min(comma, kCityMax)));
  const size_t state = std::min(line.find_first_not_of(' ', comma + 1), line.size());
  SetText(customer_.state, line.substr(state, 2));
  const std::string_view zip = state + 3 < line.size() ? line.substr(state + 3) : std::string_view();
  if (zip.size() > sizeof customer_.zip - 1) return kOutOfRange;  // refused, never cut
  SetText(customer_.zip, zip);
  return kFieldOk;
}

void DispatchLines::DirectionsFirstField(std::string_view text) {
  // An empty first directions field keeps whatever directions text the customer record already
  // holds.
  if (text.empty()) return;
  SetText(customer_.directions, text.substr(0, kDirectionsMax));
}

uint8_t DispatchLines::DirectionsMoreField(std::string_view text) {
  if (text.empty()) return kFieldOk;
  const std::string_view existing = TextOf(customer_.directions);
  // Continuations are appended without a separator; if the total would pass 255 characters the
  // field is refused and the earlier text stays.
  if (existing.size() + text.size() > kDirectionsMax) {
    run_.Log(Msg::DirectionsTooLong);
    return kOutOfRange;
  }
  SetText(customer_.directions, std::string(existing) + std::string(text));
  return kFieldOk;
}

// A customer already stored under this access number is deleted and created again rather than
// updated, so every field of the new record replaces the old; each step stops at its first
// failure.
uint8_t DispatchLines::FinishCustomer(bool alwaysWritesAccount) {
  // The last line for an account gives its customer record.
  uint8_t customerRc = run_.Catalogue().AddCatalogueRecord(FileIndex::Customer, &customer_);
  if (customerRc == OKV_DUPLICATE_KEY) {
    const uint16_t handle = run_.Handle(FileIndex::Customer);
    schema::CustomerRecord existing{};
    customerRc = OKVReadRecEQ(handle, 0, customer_.accessNumber, &existing);
    if (customerRc != OKV_SUCCESS) {
      run_.Log(Msg::CustomerReadFailed, customerRc);
    } else if ((customerRc = OKVDeleteRec(handle)) != OKV_SUCCESS) {
      run_.Log(Msg::CustomerDeleteFailed, customerRc);
    } else if ((customerRc = OKVCreateRec(handle, &customer_)) != OKV_SUCCESS) {
      run_.Log(Msg::CustomerCreateFailed, customerRc);
    }
  } else if (customerRc != OKV_SUCCESS) {
    run_.Log(Msg::CustomerCreateFailed, customerRc);
  }

  // The account record is skipped only when beginning balances are configured and the caller
  // passes false.
  if (run_.config.beginningBalance && !alwaysWritesAccount) return customerRc;  // the balance field wrote it
  custAcct_ = {};
  custAcct_.paymentType = paymentType_;
  SetText(custAcct_.accessNumber, accessNumber_);
  // A duplicate account here is reported as a failure and not updated; an account failure takes
  // precedence over the customer's result.
  const uint8_t accountRc = run_.Catalogue().AddCatalogueRecord(FileIndex::CustAcct, &custAcct_);
  if (accountRc != OKV_SUCCESS) {
    run_.Log(Msg::CustAcctCreateFailed, accountRc);
    return accountRc;
  }
  return customerRc;
}

uint8_t DispatchLines::WriteDispatch(Msg failure, bool withAccessNumber) {
  // A duplicate dispatch is returned but not reported, so each caller decides what it means.
  const uint8_t rc = run_.Catalogue().AddCatalogueRecord(FileIndex::Dispatch, &dispatch_);
  if (rc != OKV_SUCCESS && rc != OKV_DUPLICATE_KEY) {
    const char* name = schema::FileNameOf(FileIndex::Dispatch);
    if (withAccessNumber) {
      run_.Log(failure, name, accessNumber_, rc);
    } else {
      run_.Log(failure, name, rc);
    }
  }
  return rc;
}

uint8_t DispatchLines::TaxValueField(int position, std::string_view text) {
  // The position is the tax slot the value fills in the dispatch's tax code, built by the shared
  // tax code builder.
  return taxCodes_.ConvertTaxValue(position, text, dispatch_.taxCode, TaxRangeRule::ByDefinition);
}

// "X21" gives message 2 and header 1; the first character is not read, and text shorter than two
// characters leaves both 0. A refused digit becomes 0, and the first failure is returned.
uint8_t DispatchLines::TicketSelectionsField(std::string_view text) {
  uint8_t message = 0;
  uint8_t header = 0;
  uint8_t rc = kFieldOk;
  if (text.size() >= 2) {
    rc = ConvertByte(text.substr(1, 1), 0, 3, message);
    if (rc != kFieldOk) {
      run_.Log(Msg::TicketMessageProblem, rc);
      message = 0;
    }
    if (text.size() >= 3) {
      const uint8_t headerRc = ConvertByte(text.substr(2, 1), 0, 9, header);
      if (headerRc != kFieldOk) {
        run_.Log(Msg::TicketHeaderProblem, headerRc);
        header = 0;
        if (rc == kFieldOk) rc = headerRc;
      }
    }
  }
  dispatch_.feature.ridgeway.ticketMessage = message;
  customer_.ticketHeader = header;
  return rc;
}

// "ABCDEFGHIJ1234567890XYZ" gives permit "ABCDEFGHIJ", permit "1234567890" and location "XYZ";
// shorter text leaves the later parts as they were.
void DispatchLines::PermitsAndLocationField(std::string_view text) {
  auto& ridgeway = dispatch_.feature.ridgeway;
  SetText(ridgeway.permit1, text.substr(0, 10));
  if (text.size() > 10) SetText(ridgeway.permit2, text.substr(10, 10));
  if (text.size() > 20) SetText(tank_.location, text.substr(20, 3));
}

// Gates are worked out for each field from the configuration: exactly one of each pair opens
// (import or standard taxes, torvane or not, expanded miscellaneous or miscellaneous charge), and
// one of net price, Quenby or no feature price.
uint16_t DispatchLines::OpenGates(uint8_t recordType) const {
  const uint8_t feature = run_.config.customFeature;
  const bool netPrice = feature == schema::kFeatureNetPrice;
  const bool quenby = feature == schema::kFeatureQuenby;
  const bool torvane = feature == schema::kFeatureTorvane;
  const bool expanded = run_.officeConfig.expandedMiscellaneous != 0;
  uint16_t open = run_.config.taxStructure == schema::kImportTaxStructures ? kImportTaxes : kStandardTaxes;
  open |= netPrice ? kNetPriceFeature : quenby ? kQuenbyFeature : kNoFeaturePrice;
  open |= torvane ? kTorvaneFeature : kNotTorvane;
  open |= expanded ? kExpandedMiscellaneous : kMiscellaneousCharge;
  if (run_.config.beginningBalance) open |= kBeginningBalance;
  if (run_.config.complianceCharge) open |= kComplianceCharge;
  // Only the Format1 family opens the two extra directions rows at the end of the standard table.
  if (schema::InDispatchFamily(recordType, schema::TextRecord::Format1NetPresetDispatch)) open |= kFormat1Line;
  return open;
}

uint8_t DispatchLines::HandleField(const DispatchLayout& layout, const Field& field) {
  if (field.endOfRecord) {
    // A line that ends where its access number stands has none of the fields a
    // record needs; a refused one was reported already, an empty one carries nothing.
    if (!lineOpen_) return accessNumberRead_ || field.text.empty() ? kFieldOk : kRequiredEmpty;
    // The end-of-record field is converted and finished like any other row, with the layout's own
    // end row.
    return FinishField(layout.endOfRecord, ConvertField(layout.endOfRecord, 0, field));
  }
  uint32_t index = 0;
  if (const FieldRow* row = FindDispatchRow(layout, OpenGates(field.recordType), field.number, index)) {
    const bool startsLine = row->kind == FieldKind::AccessNumber || row->kind == FieldKind::AccessNumberNoLeadingZeros;
    // Once the line is closed, only an access-number row can open it again; every other field is
    // skipped without a message.
    if (!startsLine && !lineOpen_) return kFieldOk;
    return FinishField(*row, ConvertField(*row, index, field));
  }
  // Fields past the last row are ignored on a closed line; on an open one each is reported.
  if (!lineOpen_) return kFieldOk;
  run_.Log(Msg::TooManyDispatchFields);
  return kTooManyFields;
}

// Other working records give null.
char* DispatchLines::TargetBytes(const Target& target) {
  switch (target.record) {
    case WorkingRecord::Dispatch: return reinterpret_cast<char*>(&dispatch_) + target.offset;
    case WorkingRecord::Tank: return reinterpret_cast<char*>(&tank_) + target.offset;
    case WorkingRecord::Customer: return reinterpret_cast<char*>(&customer_) + target.offset;
    default: break;
  }
  return nullptr;
}

uint8_t DispatchLines::ConvertField(const FieldRow& row, uint32_t index, const Field& field) {
  const std::string_view text = field.text;
  // Kinds that IsValueKind accepts are converted by the shared converter straight into the row's
  // target bytes.
  if (IsValueKind(row.kind)) return ConvertValueField(row, index, text, TargetBytes(row.target), run_);
  // Position is the row's limit plus the field's place in it: the Ridgeway tax row, limit 2, gives
  // positions 2 to 9.
  const int position = row.limit + static_cast<int>(index);
  switch (row.kind) {
    case FieldKind::AccessNumber: return AccessNumberField(text, false);
    case FieldKind::AccessNumberNoLeadingZeros: return AccessNumberField(text, true);
    case FieldKind::ProductAndTank: return ProductAndTankField(text);
    case FieldKind::Reference: ReferenceField(text); return kFieldOk;
    case FieldKind::Preset: return PresetField(field);
    case FieldKind::TaxValues: return TaxValueField(position, text);
    case FieldKind::TaxValuesAfterZeroFirst: {
      // Only the row's first field also sets position 1 to "0.0", and a failure there is returned
      // ahead of the field's own.
      const uint8_t firstRc = index == 0 ? TaxValueField(1, "0.0") : kFieldOk;
      const uint8_t rc = TaxValueField(position, text);
      return firstRc != kFieldOk ? firstRc : rc;
    }
    case FieldKind::AmountWithZeroNinthTax: {
      FieldRow amount = row;
      amount.kind = FieldKind::Amount;
      const uint8_t rc = ConvertValueField(amount, index, text, TargetBytes(row.target), run_);
      // Each such field also sets the ninth tax value to "0", since these features carry a price
      // where the ninth value would stand.
      const uint8_t taxRc = TaxValueField(9, "0");
      return rc != kFieldOk ? rc : taxRc;
    }
    case FieldKind::PaymentType: return PaymentTypeField(row, text);
    case FieldKind::BeginningBalance: return BeginningBalanceField(text);
    case FieldKind::CustomerAccount: return CustomerAccountField(text);
    case FieldKind::Name: NameField(text, false); return kFieldOk;
    case FieldKind::PrintName: NameField(text, true); return kFieldOk;
    case FieldKind::SearchName: SetText(customer_.searchName, text.substr(0, kNameMax)); return kFieldOk;
    case FieldKind::CityLine: return CityLineField(text);
    case FieldKind::DirectionsFirst: DirectionsFirstField(text); return kFieldOk;
    case FieldKind::DirectionsMore: return DirectionsMoreField(text);
    case FieldKind::PermitsAndLocation: PermitsAndLocationField(text); return kFieldOk;
    case FieldKind::TicketSelections: return TicketSelectionsField(text);
    default: return kFieldOk;  // kinds of the setup lines
  }
}

uint8_t DispatchLines::FinishField(const FieldRow& row, uint8_t rc) {
  // All steps in a list have already run when their results reach this helper, so, for example, a
  // tank is rewritten even when its field was refused; the first failure in list order is
  // returned.
  auto firstFailure = [](std::initializer_list<uint8_t> results) {
    for (const uint8_t result : results) {
      if (result != kFieldOk) return result;
    }
    return kFieldOk;
  };
  switch (row.then) {
    case Then::Nothing:
    case Then::StoreWhenOk:  // steps of the setup lines
    case Then::StoreAlways:
      return rc;
    case Then::RewriteTank:
      return firstFailure({rc, RewriteTank(row.thenFailure)});
    case Then::WriteDispatchWhenOk:
    case Then::WriteDispatchWithAccessWhenOk: {
      // A refused field skips the write but leaves the line open.
      if (rc != kFieldOk) return rc;
      const uint8_t writeRc = WriteDispatch(row.thenFailure, row.then == Then::WriteDispatchWithAccessWhenOk);
      // Any result but success closes the line, a duplicate too, even though a duplicate is
      // returned as OK.
      if (writeRc != OKV_SUCCESS) lineOpen_ = false;
      return writeRc == OKV_DUPLICATE_KEY ? kFieldOk : writeRc;  // a second dispatch for a tank is dropped silently
    }
    case Then::WriteDispatchAlways: {
      // The dispatch is written even when this row's own field was refused.
      const uint8_t writeRc = WriteDispatch(row.thenFailure, false);
      if (writeRc != OKV_SUCCESS) lineOpen_ = false;
      return firstFailure({rc, writeRc == OKV_DUPLICATE_KEY ? kFieldOk : writeRc});
    }
    case Then::RewriteTankAndFinish: {
      // Tank rewrite and customer both run whatever the field gave.
      const uint8_t rewriteRc = RewriteTank(row.thenFailure);
      const uint8_t finishRc = FinishCustomer(true);
      return firstFailure({rc, rewriteRc, finishRc});
    }
    case Then::FinishCustomer:
      return firstFailure({rc, FinishCustomer(false)});
    case Then::WriteDispatchAndFinish: {
      uint8_t writeRc = WriteDispatch(row.thenFailure, false);
      if (writeRc == OKV_DUPLICATE_KEY) writeRc = kFieldOk;
      // These lines carry no balance field, so the account is written here whatever the flag says.
      const uint8_t finishRc = FinishCustomer(true);
      return firstFailure({rc, writeRc, finishRc});
    }
    case Then::WriteDispatchFinishOnSuccess: {
      const uint8_t writeRc = WriteDispatch(row.thenFailure, false);
      if (writeRc == OKV_DUPLICATE_KEY) return rc;  // the line ends without its customer
      // Any other failed write ends the line without its customer too, returning the write's
      // result.
      if (writeRc != OKV_SUCCESS) return writeRc;
      return firstFailure({rc, FinishCustomer(true)});
    }
  }
  // Reached only by a value outside the listed steps, which then passes the field's result on.
  return rc;
}

}  // namespace trk::tqload
