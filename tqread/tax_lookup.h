// The one reader of tax codes and taxes for the delivery lines: a tax code of
// "TaxCode.zdb" and the taxes of "Tax.zdb" it names, by key.
//
// Error policy, the same for every caller: a file the run has not open answers
// "none" and is never a failure (an office without tax files); every other
// outcome but success (a missing record included) answers "none" and is handed
// to the caller's report, which words it for its line or, when it is empty,
// drops it.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "schema/catalogue.h"
#include "schema/records.h"

namespace trk::tqread {

class TaxLookup {
 public:
  using Report = std::function<void(schema::FileIndex file, uint8_t rc, std::string_view key)>;

  explicit TaxLookup(const schema::Catalogue& catalogue) : catalogue_(catalogue) {}

  std::optional<schema::TaxCodeRecord> Code(std::string_view code, const Report& report) const;
  std::optional<schema::TaxRecord> Tax(std::string_view reference, const Report& report) const;

 private:
  template <typename Record>
  std::optional<Record> Read(schema::FileIndex file, std::string_view key, const Report& report) const;

  const schema::Catalogue& catalogue_;
};

}  // namespace trk::tqread
