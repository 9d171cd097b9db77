/*
 * Tests the office and tax configuration controllers against real catalogue files in a temporary
 * program folder per test, with a ScriptedScreen catching messages and dialogs. Each check of what
 * was stored reopens the file through a fresh Catalogue, so the test sees the record on disk
 * rather than the controller's copy. The cases cover creation on first load, storing and
 * reloading, refusal of over-long paths and labels without cutting them, keeping unknown stored
 * values, a structure's defaults and the tax check's output.
 */
#include <gtest/gtest.h>

#include "office/core/office_config.h"
#include "office/core/tax_config.h"
#include "office/core/tests/fixture.h"
#include "schema/records.h"

namespace trk::office {
namespace {

using schema::FileIndex;
using testing::ScriptedScreen;

// EXPECT is used rather than ASSERT because ASSERT cannot be used in a function returning a value.
// A failure is therefore recorded, and the zeroed record is returned.
template <typename Record>
Record Stored(const std::string& folder, FileIndex index) {
  schema::Catalogue catalogue(folder);
  Record record{};
  EXPECT_EQ(catalogue.OpenCatalogueFile(index), OKV_SUCCESS);
  EXPECT_EQ(OKVReadRec(catalogue.Handle(index), &record), OKV_SUCCESS);
  return record;
}

// program_ is declared before session_, so its folder exists when the session is built from it.
class ConfigViewsTest : public ::testing::Test {
 protected:
  ConfigViewsTest() : session_(program_.Folder()) {}
  trk::testing::TempFolder program_;
  OfficeSession session_;
  ScriptedScreen screen_;
};

// With no CfgOfc file, Load stores a default record without a message. Append is then on, and the
// tax field choice and source are empty.
TEST_F(ConfigViewsTest, TheFirstOfficeConfigurationIsCreatedWithAppendSet) {
  OfficeConfigController view(session_, screen_);
  const OfficeConfigForm form = view.Load();
  EXPECT_TRUE(screen_.messages.empty());
  EXPECT_TRUE(form.append);
  EXPECT_FALSE(form.mapProductToCalibration);
  EXPECT_EQ(form.taxFields, 0);
  EXPECT_EQ(form.source, "");
  const auto record = Stored<schema::OfficeConfigRecord>(program_.Folder(), FileIndex::CfgOfc);
  EXPECT_EQ(record.appendDeliveryFile, 1);
}

// Every field the form edits is set away from its default, so each one can be seen to reach the
// record.
TEST_F(ConfigViewsTest, MainScreenStoresTheFormAndCancelRestoresTheStoredRecord) {
  OfficeConfigController view(session_, screen_);
  OfficeConfigForm form = view.Load();
  form.source = "/srv/accounts/DELLOAD.DAT";
  form.destination = "/srv/accounts/DELREAD.DAT";
  form.taxFields = 4;
  form.append = false;
  form.mapProductToCalibration = true;
  form.expandedMiscellaneous = true;
  ASSERT_TRUE(view.Store(form));
  const auto record = Stored<schema::OfficeConfigRecord>(program_.Folder(), FileIndex::CfgOfc);
  EXPECT_EQ(schema::TextOf(record.dispatchSource), form.source);
  EXPECT_EQ(schema::TextOf(record.deliveryDestination), form.destination);
  // Form index 4 must come out as kGeneralLedger in the record.
  EXPECT_EQ(record.taxFields, schema::kGeneralLedger);
  EXPECT_EQ(record.appendDeliveryFile, 0);
  EXPECT_EQ(record.mapProductToCalibration, 1);
  EXPECT_EQ(record.expandedMiscellaneous, 1);

  // A second controller reads what the first stored. Load(edited) discards the edited source and
  // returns the stored one.
  OfficeConfigController again(session_, screen_);
  OfficeConfigForm edited = again.Load();
  edited.source = "/elsewhere";
  EXPECT_EQ(again.Load(edited).source, "/srv/accounts/DELLOAD.DAT");
}

// Exactly kPathLimit characters fit, and one more is refused with a message while the record keeps
// the earlier path. A browsed path of "/" plus kPathLimit characters is also over the limit and
// gives nothing back.
TEST_F(ConfigViewsTest, APathLongerThanTheRecordHoldsIsRefusedNotCut) {
  OfficeConfigController view(session_, screen_);
  OfficeConfigForm form = view.Load();
  form.source = std::string(kPathLimit, 'a');
  EXPECT_TRUE(view.Store(form));
  form.source += 'b';
  EXPECT_FALSE(view.Store(form));
  EXPECT_EQ(screen_.messages.back(), "A path may hold at most 500 characters. The longer path was not taken.");
  screen_.fileAnswers = {"/" + std::string(kPathLimit, 'c')};
  EXPECT_EQ(view.BrowseSource(), std::nullopt);
  EXPECT_EQ(schema::TextOf(Stored<schema::OfficeConfigRecord>(program_.Folder(), FileIndex::CfgOfc).dispatchSource),
            std::string(kPathLimit, 'a'));
  EXPECT_EQ(screen_.dialogs.back().title, "Source for text dispatch file (TQLoad)");
}

// A stored tax field value outside the form's choices loads as -1. Storing that form keeps the 9
// on disk.
TEST_F(ConfigViewsTest, AnUnknownStoredTaxFieldSettingIsKeptUntilChosen) {
  schema::OfficeConfigRecord record = schema::DefaultOfficeConfigRecord();
  record.taxFields = 9;
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::CfgOfc, &record), OKV_SUCCESS);
  OfficeConfigController view(session_, screen_);
  OfficeConfigForm form = view.Load();
  EXPECT_EQ(form.taxFields, -1);
  ASSERT_TRUE(view.Store(form));
  EXPECT_EQ(Stored<schema::OfficeConfigRecord>(program_.Folder(), FileIndex::CfgOfc).taxFields, 9);
}

// Config is written first so that Load picks the Canadian structure; taxes[4] is tax #5 of its
// defaults. customFeature is set away from the default to prove that only the structure is
// rewritten.
TEST_F(ConfigViewsTest, TaxViewStartsFromTheStructuresDefaultsAndStoresAChangedStructureAtOnce) {
  schema::ConfigRecord config = schema::DefaultConfigRecord();
  config.taxStructure = schema::kCanadian;
  config.customFeature = schema::kFeatureQuenby;
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::Config, &config), OKV_SUCCESS);
  TaxConfigController view(session_, screen_);
  TaxConfigForm form = view.Load();
  EXPECT_TRUE(screen_.messages.empty());
  EXPECT_EQ(form.structure, schema::kCanadian);
  EXPECT_EQ(form.taxes[4].label, "GST %");
  EXPECT_EQ(form.taxes[4].type, schema::kTaxOnTax);
  EXPECT_TRUE(form.TableEnabled());

  view.ChangeStructure(schema::kImportTaxStructures);
  const auto stored = Stored<schema::ConfigRecord>(program_.Folder(), FileIndex::Config);
  EXPECT_EQ(stored.taxStructure, schema::kImportTaxStructures);
  EXPECT_EQ(stored.customFeature, schema::kFeatureQuenby) << "only the structure is the view's";
}

// ApplyDefaults stores the Canadian definitions before the snapshot is taken, so the comparison
// covers only what Store must leave alone.
TEST_F(ConfigViewsTest, DefaultsAndMainScreenRewriteTheTaxConfiguration) {
  TaxConfigController view(session_, screen_);
  view.Load();
  TaxConfigForm form = view.ApplyDefaults(schema::kCanadian);
  EXPECT_EQ(form.taxes[5].label, "PST %");
  EXPECT_EQ(form.taxes[7].label, "PST %");
  EXPECT_EQ(form.taxes[7].type, schema::kTaxOnTax);

  // Definitions 10 to 20 keep their bytes whatever the form holds.
  auto before = Stored<schema::TaxConfigRecord>(program_.Folder(), FileIndex::CfgTax);
  form.taxes[0] = {schema::kTaxPerUnit, "Road Tax"};
  ASSERT_TRUE(view.Store(form));
  auto after = Stored<schema::TaxConfigRecord>(program_.Folder(), FileIndex::CfgTax);
  EXPECT_EQ(schema::TextOf(after.definition[0].label), "Road Tax");
  EXPECT_EQ(after.definition[0].type, schema::kTaxPerUnit);
  // definition[9] onward, eleven entries, are taxes #10 to #20, compared byte for byte.
  EXPECT_EQ(std::memcmp(&before.definition[9], &after.definition[9], sizeof(schema::TaxDefinition) * 11), 0);
  // The form from ApplyDefaults carries the Canadian structure, so Store writes it to Config.
  EXPECT_EQ(Stored<schema::ConfigRecord>(program_.Folder(), FileIndex::Config).taxStructure, schema::kCanadian);

  // "Fourteen chars" is 14 bytes, one more than the limit the message names.
  form.taxes[2].label = "Fourteen chars";
  EXPECT_FALSE(view.Store(form));
  EXPECT_EQ(screen_.messages.back(), "The label of tax #3 is longer than 13 characters. Nothing was stored.");
}

// The input is a Tax record with reference GST and a tax-on-tax type. An empty TaxCode file yields
// only the opening and closing lines. A code whose first reference is GST then adds the two-line
// finding between them.
TEST_F(ConfigViewsTest, TheTaxCheckListsItsFindingsBetweenItsOpeningAndClosingLines) {
  schema::TaxRecord tax{};
  schema::SetText(tax.reference, "GST");
  tax.type = schema::kTaxOnTax;
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::Tax, &tax), OKV_SUCCESS);
  TaxConfigController view(session_, screen_);
  view.Load();
  std::vector<std::string> lines;
  const auto add = [&lines](std::string_view line) { lines.emplace_back(line); };

  // TaxCode is created empty, so the first run has no codes to check.
  ASSERT_EQ(session_.Catalogue().CreateCatalogueFile(FileIndex::TaxCode), OKV_SUCCESS);
  view.CheckTaxes(add);
  EXPECT_EQ(lines, (std::vector<std::string>{"Checking Tax and TaxCode records...", "Tax check is complete."}));

  schema::TaxCodeRecord code{};
  schema::SetText(code.code, "ON");
  schema::SetText(code.reference[0], "GST");
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::TaxCode, &code), OKV_SUCCESS);
  lines.clear();
  view.CheckTaxes(add);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Checking Tax and TaxCode records...",
                       "The TaxCode.zdb record for code ON has a tax-on-tax type Tax.zdb record in the first position.",
                       "The Tax.zdb record must either be altered, or it must be moved to a later position in the "
                       "TaxCode.zdb record.",
                       "Tax check is complete."}));
}

}  // namespace
}  // namespace trk::office
