// The one error policy of tax lookups: a file not open is silent, any other
// miss is reported once with its file, result and key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/catalogue.h"
#include "schema/records.h"
#include "schema/tests/temp_folder.h"
#include "tqread/tax_lookup.h"

namespace trk::tqread {
namespace {

using schema::FileIndex;

// Each captured report keeps its own copy of the key, so the entry does not depend on the viewed
// text still existing after the report call returns.
struct Reported {
  FileIndex file;
  uint8_t rc;
  std::string key;
};

TEST(TaxLookupTest, FilesNotOpenAreSilentAndMissesAreReportedWithTheirKey) {
  trk::testing::TempFolder temp;
  schema::Catalogue catalogue(temp.Folder());
  std::vector<Reported> reports;
  const TaxLookup::Report report = [&](FileIndex file, uint8_t rc, std::string_view key) {
    reports.push_back({file, rc, std::string(key)});
  };
  const TaxLookup taxes(catalogue);
  // The catalogue has not yet opened TaxCode or Tax, so both lookups answer none and, by the
  // lookup's error policy, report nothing.
  EXPECT_FALSE(taxes.Code("ONROAD", report));
  EXPECT_FALSE(taxes.Tax("1000", report));
  EXPECT_TRUE(reports.empty()) << "files that are not open are no failure";

  schema::TaxCodeRecord code{};
  schema::SetText(code.code, "ONROAD");
  schema::SetText(code.reference[0], "1000");
  // The same TaxLookup now finds these records, because it holds a reference to the catalogue and
  // so sees what was added after it was built.
  ASSERT_EQ(catalogue.AddCatalogueRecord(FileIndex::TaxCode, &code), OKV_SUCCESS);
  schema::TaxRecord tax{};
  schema::SetText(tax.reference, "1000");
  tax.rate = 6.875;
  ASSERT_EQ(catalogue.AddCatalogueRecord(FileIndex::Tax, &tax), OKV_SUCCESS);

  const auto found = taxes.Code("ONROAD", report);
  ASSERT_TRUE(found);
  EXPECT_EQ(schema::TextOf(found->reference[0]), "1000");
  const auto foundTax = taxes.Tax("1000", report);
  ASSERT_TRUE(foundTax);
  // The rate 6.875 is exact in binary, so comparing with plain equality is sound here.
  EXPECT_EQ(static_cast<double>(foundTax->rate), 6.875);
  EXPECT_TRUE(reports.empty());

  EXPECT_FALSE(taxes.Code("OFFROAD", report));
  // With a null report the miss of "1001" is dropped, so the one recorded entry is the "OFFROAD"
  // miss from TaxCode, with not-found as its result.
  EXPECT_FALSE(taxes.Tax("1001", nullptr)) << "an empty report drops the miss";
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].file, FileIndex::TaxCode);
  EXPECT_EQ(reports[0].rc, OKV_RECORD_NOT_FOUND);
  EXPECT_EQ(reports[0].key, "OFFROAD");
}

}  // namespace
}  // namespace trk::tqread
