// Dispatch lines (internal to the library): one scheduled delivery per line,
// written as a Tank, a Dispatch, a Customer and a CustAcct record, in four
// layouts chosen by the record type and the custom feature.
//
// The layouts are tables (dispatch_layouts.h); HandleField reads them and the
// field converters here fill the line's working records. A line's records are
// open from its access number until a field that ends them fails or the line
// ends; fields after that are not read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "schema/records.h"
#include "tqload/dispatch_layouts.h"
#include "tqload/run_context.h"
#include "tqload/tax_codes.h"

namespace trk::tqload {

class DispatchLines {
 public:
  DispatchLines(RunContext& run, TaxCodeBuilder& taxCodes) : run_(run), taxCodes_(taxCodes) {}

  uint8_t HandleField(const DispatchLayout& layout, const Field& field);
  // A line's records end with it: a next line cut down to its last field must
  // not finish them a second time.
  void EndLine() {
    lineOpen_ = false;
    accessNumberRead_ = false;
  }

 private:
  uint16_t OpenGates(uint8_t recordType) const;
  uint8_t ConvertField(const FieldRow& row, uint32_t index, const Field& field);
  uint8_t FinishField(const FieldRow& row, uint8_t rc);
  char* TargetBytes(const Target& target);

  uint8_t AccessNumberField(std::string_view text, bool dropLeadingZeros);
  uint8_t ProductAndTankField(std::string_view text);
  uint8_t AddTankForAccount();
  void ReferenceField(std::string_view text);
  uint8_t PresetField(const Field& field);
  uint8_t BeginningBalanceField(std::string_view text);
  uint8_t PaymentTypeField(const FieldRow& row, std::string_view text);
  uint8_t RewriteTank(Msg failure);
  uint8_t CustomerAccountField(std::string_view text);
  void NameField(std::string_view text, bool printNameOnly);
  uint8_t CityLineField(std::string_view text);
  void DirectionsFirstField(std::string_view text);
  uint8_t DirectionsMoreField(std::string_view text);
  uint8_t FinishCustomer(bool alwaysWritesAccount);
  uint8_t WriteDispatch(Msg failure, bool withAccessNumber);
  uint8_t TaxValueField(int position, std::string_view text);
  uint8_t TicketSelectionsField(std::string_view text);
  void PermitsAndLocationField(std::string_view text);

  RunContext& run_;
  TaxCodeBuilder& taxCodes_;

  schema::DispatchRecord dispatch_{};
  schema::TankRecord tank_{};
  schema::CustomerRecord customer_{};
  schema::CustAcctRecord custAcct_{};
  std::string accessNumber_;
  bool lineOpen_ = false;          // the line's records are being filled
  bool accessNumberRead_ = false;  // this line's access number field was handled
  bool tankCreated_ = false;       // this line added its own Tank record
  uint8_t paymentType_ = 0;        // the account's payment type (Ridgeway lines)
  // Highest tank number given to each account this run (keyed without case, as
  // the tank key is), so the next tank number is found without trying each one.
  std::unordered_map<std::string, uint32_t> lastTankNumber_;
};

}  // namespace trk::tqload
