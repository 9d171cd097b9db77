/*
 * Prepares a fresh database folder for each test and gives the file-manager tests their helpers.
 * LoadSample fills the folder through the TQLoad converter, and the Set and Add helpers write
 * records through the schema catalogue. ReadAll reads records back through the OKV engine. Manager
 * builds the FileManager lazily, so files should be written before its first call; Column and
 * RowOf read that manager's list and need it to exist already. WillSave and WillCancel queue
 * scripts that ScriptedEditors::Run uses one per editor, in the order they were queued.
 */
#include "office/files/tests/files_fixture.h"

#include <filesystem>

#include "schema/records.h"
#include "tqload/tqload.h"

namespace trk::office::files::testing {

void FilesTest::LoadSample() {
  const std::string source = std::string(TRK_SAMPLES_DIR) + "/DELLOAD.DAT";
  TQLoadOptions options{};
  options.sourceFile = source.c_str();
  options.databaseFolder = folder.c_str();
  options.variant = TQLOAD_VARIANT_CONSOLE;
  // The progress callback discards its text and the result of the run is not checked here; the
  // check is that Dispatch.zdb exists afterwards, and since folder is joined to that name with no
  // separator, folder must already end with one.
  TQLoadRun(&options, [](void*, const char*) {}, nullptr, nullptr);
  ASSERT_TRUE(std::filesystem::exists(folder + "Dispatch.zdb"));
}

void FilesTest::SetFeature(uint8_t customFeature) {
  schema::Catalogue catalogue(folder);
  schema::ConfigRecord config = schema::DefaultConfigRecord();
  // When Config opens and already holds a record, only customFeature is changed and the other
  // fields are kept; otherwise a default record carrying the feature is added.
  if (catalogue.OpenCatalogueFile(FileIndex::Config) == OKV_SUCCESS) {
    const uint16_t handle = catalogue.Handle(FileIndex::Config);
    if (OKVReadRec(handle, &config) == OKV_SUCCESS) {
      config.customFeature = customFeature;
      ASSERT_EQ(OKVUpdateRec(handle, &config), OKV_SUCCESS);
      return;
    }
  }
  config.customFeature = customFeature;
  ASSERT_EQ(catalogue.AddCatalogueRecord(FileIndex::Config, &config), OKV_SUCCESS);
}

void FilesTest::SetMapFlag(bool on) {
  schema::Catalogue catalogue(folder);
  // The delete is asserted to succeed; the file then holds only the default office record, so
  // every other office setting goes back to its default.
  ASSERT_EQ(catalogue.DeleteCatalogueFile(FileIndex::CfgOfc), OKV_SUCCESS);
  schema::OfficeConfigRecord office = schema::DefaultOfficeConfigRecord();
  office.mapProductToCalibration = on ? 1 : 0;
  ASSERT_EQ(catalogue.AddCatalogueRecord(FileIndex::CfgOfc, &office), OKV_SUCCESS);
}

void FilesTest::Add(FileIndex file, const Bytes& record) {
  schema::Catalogue catalogue(folder);
  ASSERT_EQ(catalogue.AddCatalogueRecord(file, record.data()), OKV_SUCCESS);
}

// A file that will not open yields an empty list; the one buffer is reused for every read, and
// push_back stores a copy each time.
std::vector<Bytes> FilesTest::ReadAll(FileIndex file, uint16_t key) const {
  std::vector<Bytes> records;
  schema::Catalogue catalogue(folder);
  if (catalogue.OpenCatalogueFile(file) != OKV_SUCCESS) return records;
  const uint16_t handle = catalogue.Handle(file);
  Bytes record = Zero(file);
  // A file without keys holds a single record, so one plain read gives zero or one entries.
  if (schema::EntryOf(file).keyCount == 0) {
    if (OKVReadRec(handle, record.data()) == OKV_SUCCESS) records.push_back(record);
    return records;
  }
  // Walks the chosen key from its lowest entry through each next one, stopping at the first code
  // other than OKV_SUCCESS.
  for (uint8_t rc = OKVReadRecLO(handle, key, record.data()); rc == OKV_SUCCESS;
       rc = OKVReadRecNX(handle, key, record.data())) {
    records.push_back(record);
  }
  return records;
}

FileManager& FilesTest::Manager() {
  // Built once, on first call, from the fixture's session, screen and editors; later calls return
  // that same instance.
  if (!manager) manager = std::make_unique<FileManager>(session, screen, editors);
  return *manager;
}

void FilesTest::WillSave(std::function<void(EditorValues&)> change, bool closes) {
  // The script starts from the editor's initial values, applies the test's change, and expects
  // Save to answer closes.
  editors.scripts.push_back([change = std::move(change), closes](RecordEditor& editor) {
    EditorValues values = editor.Initial();
    change(values);
    EXPECT_EQ(editor.save(values), closes);
  });
}

void FilesTest::WillCancel() {
  // An empty script never saves, which is the same as the editor finding no script left.
  editors.scripts.push_back([](RecordEditor&) {});
}

std::vector<std::string> FilesTest::Column(size_t column) const {
  std::vector<std::string> texts;
  // A row with too few cells shows "?" so that the result has one entry per row; manager is
  // dereferenced, so Manager must have been called first.
  for (const ListRow& row : manager->List().rows) texts.push_back(column < row.cells.size() ? row.cells[column] : "?");
  return texts;
}

size_t FilesTest::RowOf(const std::string& first, const std::string& second) const {
  const auto& rows = manager->List().rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    // When second is empty only the first cell is compared, and cells[1] is not read.
    if (rows[i].cells[0] == first && (second.empty() || rows[i].cells[1] == second)) return i;
  }
  // A row that is not found fails the test and returns rows.size(), one past the last row.
  ADD_FAILURE() << "no row " << first << " " << second;
  return rows.size();
}

}  // namespace trk::office::files::testing
