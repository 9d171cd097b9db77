// Reads of "TaxCode.zdb" and "Tax.zdb" by key under the one error policy (tax_lookup.h).
#include "tqread/tax_lookup.h"

#include <array>

namespace trk::tqread {

template <typename Record>
std::optional<Record> TaxLookup::Read(schema::FileIndex file, std::string_view key, const Report& report) const {
  const uint16_t handle = catalogue_.Handle(file);
  if (handle == 0) return std::nullopt;
  std::array<char, 10> keyText{};  // the key field's 9 bytes, NUL-terminated and NUL-padded
  key.copy(keyText.data(), keyText.size() - 1);
  Record record{};
  const uint8_t rc = OKVReadRecEQ(handle, 0, keyText.data(), &record);
  if (rc == OKV_SUCCESS) return record;
  if (rc != OKV_OPEN_ERROR && report) report(file, rc, key);
  return std::nullopt;
}

std::optional<schema::TaxCodeRecord> TaxLookup::Code(std::string_view code, const Report& report) const {
  return Read<schema::TaxCodeRecord>(schema::FileIndex::TaxCode, code, report);
}

std::optional<schema::TaxRecord> TaxLookup::Tax(std::string_view reference, const Report& report) const {
  return Read<schema::TaxRecord>(schema::FileIndex::Tax, reference, report);
}

}  // namespace trk::tqread
