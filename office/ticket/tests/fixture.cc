/*
 * Reads and writes the layout and config files without going through the session. RecordsOnDisk
 * opens its own engine handle, and the writers use a fresh Catalogue on the temporary folder. That
 * way the checks see what actually reached disk, whatever handles the controllers hold.
 */
#include "office/ticket/tests/fixture.h"

#include "okv/okv.h"
#include "schema/records.h"

namespace trk::office::ticket::testing {

std::vector<schema::TicketLayoutRecord> RecordsOnDisk(const std::string& folder) {
  std::vector<schema::TicketLayoutRecord> records;
  const std::string path = folder + schema::FileNameOf(schema::FileIndex::CfgTkt);
  uint16_t handle = 0;
  // A missing or unopenable file gives an empty list, not a failure; the first editor test relies
  // on this for a file that exists but holds nothing.
  if (OKVOpenFile(path.c_str(), 1, &handle) != OKV_SUCCESS) return records;
  schema::TicketLayoutRecord record{};
  // Starts at the lowest key on index 0 and steps forward until the engine returns anything but
  // success, which ends the list.
  for (uint8_t rc = OKVReadRecLO(handle, 0, &record); rc == OKV_SUCCESS; rc = OKVReadRecNX(handle, 0, &record)) {
    records.push_back(record);
  }
  OKVCloseFile(handle);
  return records;
}

void TicketTest::WriteLayout(const std::vector<schema::TicketLayoutRecord>& records) {
  schema::Catalogue catalogue(temp.Folder());
  // The file is created only when absent, so repeated calls keep adding records to the same file.
  if (!catalogue.FileExists(schema::FileIndex::CfgTkt)) {
    ASSERT_EQ(catalogue.CreateCatalogueFile(schema::FileIndex::CfgTkt), OKV_SUCCESS);
  }
  for (const auto& record : records) {
    ASSERT_EQ(catalogue.AddCatalogueRecord(schema::FileIndex::CfgTkt, &record), OKV_SUCCESS);
  }
}

void TicketTest::WriteConfig(uint8_t customFeature, bool weightCalculations) {
  schema::ConfigRecord config = schema::DefaultConfigRecord();
  config.customFeature = customFeature;
  config.weightCalculations = weightCalculations ? 1 : 0;
  schema::Catalogue catalogue(temp.Folder());
  ASSERT_EQ(catalogue.AddCatalogueRecord(schema::FileIndex::Config, &config), OKV_SUCCESS);
}

std::vector<std::pair<int, std::string>> TicketTest::SectionOnDisk(uint8_t section) const {
  std::vector<std::pair<int, std::string>> out;
  for (const auto& record : RecordsOnDisk(temp.Folder())) {
    // Records keep the file's key order; records of other sections are skipped.
    if (record.section == section) out.emplace_back(record.order, std::string(schema::TextOf(record.label)));
  }
  return out;
}

}  // namespace trk::office::ticket::testing
