// Fuzz entry point: completed transactions come from the trucks and are
// untrusted. The input's first two bytes choose the settings (variant, custom
// feature, tax-field mode, expanded charges, record format, the three switches);
// every following 630 bytes are one record of "CompTran.trn", and a tail of at
// least 251 bytes is one record of "Totals.trn". The whole conversion runs over
// them in a scratch folder of its own, writing into memory.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_scratch.h"
#include "schema/catalogue.h"
#include "schema/comptran.h"
#include "schema/records.h"
#include "tqread/conversion.h"

namespace {

using trk::schema::FileIndex;

constexpr size_t kMostRecords = 48;

class MemoryFile final : public trk::tqread::DeliveryFile {
 public:
  bool Write(std::string_view bytes) override {
    text_ += bytes;
    return true;
  }
  bool Flush() override { return true; }
  uint64_t Size() const override { return text_.size(); }
  bool Truncate(uint64_t length) override {
    text_.resize(length);
    return true;
  }

 private:
  std::string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const trk::fuzz::ScratchFolder scratch(trk::fuzz::ProcessScratch().path(), "tqread");
  const std::string folder = scratch.Folder();
  trk::schema::Catalogue catalogue(folder);
  trk::schema::ConfigRecord config = trk::schema::DefaultConfigRecord();
  config.customFeature = data[0] & 0x07;
  config.dispatchRecordFormat = (data[1] & 0x01) ? 1 : 2;
  config.beginningBalance = (data[1] >> 1) & 1;
  config.complianceCharge = (data[1] >> 2) & 1;
  config.simultaneousDelivery = (data[1] >> 3) & 1;
  config.communicationMethod = (data[1] >> 4) & 3;
  trk::schema::OfficeConfigRecord office = trk::schema::DefaultOfficeConfigRecord();
  office.taxFields = (data[0] >> 3) & 0x07;
  office.expandedMiscellaneous = (data[0] >> 6) & 1;
  catalogue.AddCatalogueRecord(FileIndex::Config, &config);
  catalogue.AddCatalogueRecord(FileIndex::CfgOfc, &office);
  catalogue.CreateCatalogueFile(FileIndex::CompTran);

  std::span<const uint8_t> rest(data + 2, size - 2);
  for (size_t n = 0; rest.size() >= trk::schema::kCompletedTransactionSize && n < kMostRecords; ++n) {
    const auto record = trk::schema::CompletedTransactionFromBytes(rest.first(trk::schema::kCompletedTransactionSize));
    catalogue.AddCatalogueRecord(FileIndex::CompTran, &record);
    rest = rest.subspan(trk::schema::kCompletedTransactionSize);
  }
  if (rest.size() >= trk::schema::kTotalizerRecordSize) catalogue.AddCatalogueRecord(FileIndex::Totals, rest.data());
  catalogue.CloseAll();

  TQReadOptions options{};
  options.databaseFolder = folder.c_str();
  options.destinationFile = "memory";
  options.variant = (data[0] & 0x80) ? TQREAD_VARIANT_OFFICE : TQREAD_VARIANT_STANDALONE;
  trk::tqread::RunHooks hooks;
  hooks.openDeliveryFile = [](const std::string&, bool) { return std::make_unique<MemoryFile>(); };
  trk::tqread::ConversionRun(options, std::move(hooks)).Run();
  return 0;
}
