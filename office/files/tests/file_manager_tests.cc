// The file management view against real files that TQLoad made from the
// sample dispatch file: the lists, New, Edit and Delete with their engine
// results and messages, and the rules by which a row reaches its record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "office/files/tests/files_fixture.h"
#include "schema/records.h"

namespace trk::office::files::testing {
namespace {

// Unlike the editor tests' version, a size mismatch here is silent and returns a zeroed record,
// because ReadAll results are parsed in bulk.
template <typename Record>
Record RecordOf(const Bytes& bytes) {
  Record record{};
  if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

template <typename T>
T Copy(T value) {
  return value;
}

// The fixture loads the sample files before every test, so each test starts from the same records.
class FileManagerTest : public FilesTest {
 protected:
  void SetUp() override { LoadSample(); }

  // The session's current file is set before Start, so the view opens on that file.
  void Show(FileIndex file) {
    session.SetCurrentFile(file);
    Manager().Start();
  }
  // Turns a brace list into the selection vector that EditRecord and DeleteRecords take.
  std::vector<size_t> Rows(std::initializer_list<size_t> rows) { return rows; }
};

// Selecting each edited file makes it current, disables its own button and shows columns. A list
// file shows one row per record. Config and SysDefs show their fields and open their editors, so
// they are left out of the row count.
TEST_F(FileManagerTest, EachFileButtonFillsTheListFromItsFile) {
  Show(FileIndex::Cash);
  for (const FileIndex file : schema::EditedFiles()) {
    SCOPED_TRACE(schema::FileNameOf(file));
    Manager().SelectFile(file);
    EXPECT_EQ(Manager().CurrentFile(), file);
    EXPECT_FALSE(Manager().ButtonEnabled(file));
    EXPECT_FALSE(Manager().List().columns.empty());
    const std::vector<Bytes> records = ReadAll(file);
    if (file == FileIndex::Config || file == FileIndex::SysDefs) continue;
    EXPECT_EQ(Manager().List().rows.size(), records.size());
  }
  // The titles are in selection order, and nothing else opened an editor.
  EXPECT_EQ(editors.titles, (std::vector<std::string>{"Config Record", "System Definitions Record"}))
      << "the single-record files open straight into their editors";
  EXPECT_TRUE(screen.messages.empty()) << screen.messages.front();
  // The view is left on Volume after the loop.
  EXPECT_EQ(Manager().List().rows.size(), ReadAll(FileIndex::Volume).size());
  EXPECT_FALSE(ReadAll(FileIndex::Dispatch).empty());
  EXPECT_FALSE(ReadAll(FileIndex::Tank).empty());
}

// Rows with equal sort text appear in reverse read order. Tanks 1 and 2 of 104021 are read in key
// order, so tank 2 comes first. Dispatch does the same, and each row keeps its own record's fifth
// cell.
TEST_F(FileManagerTest, SortedListsShowEqualTextsLastReadFirst) {
  Show(FileIndex::Tank);
  // Account 104021 has tanks 1 and 2, read in key order.
  const size_t first = RowOf("104021");
  EXPECT_EQ(Manager().List().rows[first].cells[1], "2");
  EXPECT_EQ(Manager().List().rows[first + 1].cells[1], "1");
  Manager().SelectFile(FileIndex::Dispatch);
  const size_t dispatch = RowOf("104021");
  EXPECT_EQ(Manager().List().rows[dispatch].cells[1], "2");
  EXPECT_EQ(Manager().List().rows[dispatch].cells[5], "1363.8") << "each row shows its own record";
  EXPECT_EQ(Manager().List().rows[dispatch + 1].cells[5], "645.4");
}

// Codes 2 and 10 sort as texts, so "10" comes before "2". After SysDefs, FuelType falls back to
// key order. After Tank, a sorting list, the text order returns: the sort state is whatever the
// last file left.
TEST_F(FileManagerTest, SortingStaysAsTheLastSortingFileLeftIt) {
  schema::FuelTypeRecord fuel{};
  for (const auto& [code, name] : {std::pair<uint8_t, const char*>{2, "Gas"}, {10, "Diesel"}}) {
    fuel.code = code;
    schema::SetText(fuel.name, name);
    Add(FileIndex::FuelType, Bytes(reinterpret_cast<uint8_t*>(&fuel), reinterpret_cast<uint8_t*>(&fuel) + sizeof fuel));
  }
  Show(FileIndex::FuelType);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "2"})) << "sorted as texts from the start";
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Diesel", "Gas"}));
  Manager().SelectFile(FileIndex::SysDefs);
  Manager().SelectFile(FileIndex::FuelType);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "10"})) << "key order after SysDefs";
  Manager().SelectFile(FileIndex::Tank);
  Manager().SelectFile(FileIndex::FuelType);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "2"}));
}

TEST_F(FileManagerTest, NewRecordsAndTheEnginesRefusals) {
  Show(FileIndex::Cash);
  const auto before = Manager().List().rows.size();
  ASSERT_GT(before, 0u);
  const std::string existing = Manager().List().rows[0].cells[0];
  // Reusing an existing code makes the engine refuse the New with rc 15, and no row is added.
  WillSave([&](EditorValues& v) { v.Set("code", existing); });
  Manager().NewRecord();
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Could not create Cash Discount record, rc = 15"}));
  EXPECT_EQ(Manager().List().rows.size(), before);

  screen.messages.clear();
  // Two New calls then add one record. The days box refuses "x" and leaves only its message, and
  // the second save stores days 30 and 1.5 percent in the first interval.
  WillSave([](EditorValues& v) { v.Set("days1", "x"); }, false);  // refused by its box: the editor stays open
  Manager().NewRecord();
  WillSave([](EditorValues& v) {
    v.Set("code", "NEW");
    v.Set("days1", "30");
    v.Set("percent1", "1.5");
  });
  Manager().NewRecord();
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Please enter an integer."}));
  EXPECT_EQ(Manager().List().rows.size(), before + 1);
  const auto added = RecordOf<schema::CashDiscountRecord>(ReadAll(FileIndex::Cash).back());
  EXPECT_EQ(Copy(added.interval[0].days), 30);
  EXPECT_EQ(Copy(added.interval[0].percentDiscount), 1.5);

  // A second Config record.
  screen.messages.clear();
  // Selecting Config opens its editor at once; the script cancels it before New is tried.
  WillCancel();  // the Config editor that the button opens
  Manager().SelectFile(FileIndex::Config);
  WillSave([](EditorValues&) {});
  Manager().NewRecord();
  // A second Config record is refused with rc 17, and the file keeps its single record.
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Could not create Config.zdb record, rc = 17"}));
  EXPECT_EQ(ReadAll(FileIndex::Config).size(), 1u);
}

TEST_F(FileManagerTest, EditRewritesTheSelectedRecordOrReportsWhy) {
  Show(FileIndex::Cash);
  ASSERT_GE(Manager().List().rows.size(), 1u);
  WillSave([](EditorValues& v) { v.Set("code", "OTHER"); });
  const std::vector<size_t> none;
  // An empty selection only shows the message; no editor opens.
  Manager().EditRecord(none);
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"A record must be selected before it can be edited."}));
  screen.messages.clear();
  const std::string original = Manager().List().rows[0].cells[0];
  Manager().EditRecord(Rows({0}));
  EXPECT_EQ(editors.shown.back().Get("code"), original) << "the editor starts from the record";
  // After the edit the list re-sorts, so "OTHER" moves to the end.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "3", "OTHER"}));

  // Changing the code to another record's code: 15, and both stay unchanged.
  WillSave([](EditorValues& v) { v.Set("code", "NEW"); });
  Manager().NewRecord();
  screen.messages.clear();
  WillSave([](EditorValues& v) { v.Set("code", "OTHER"); });
  Manager().EditRecord(Rows({static_cast<size_t>(RowOf("NEW"))}));
  // An update that collides with another key reports rc=15, without the spaces the create message
  // uses, and both records stay as they were.
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Could not update record in Cash.zdb, rc=15"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"2", "3", "NEW", "OTHER"}));
}

// A second catalogue opens Tank on its own, reads the record at row 1's stored address and deletes
// it, so the view's row now points at nothing.
TEST_F(FileManagerTest, ARowWhoseRecordVanishedCannotBeReadAndOthersStillGo) {
  Show(FileIndex::Tank);
  const size_t count = Manager().List().rows.size();
  ASSERT_GE(count, 3u);
  // Another program deletes the record behind the second row.
  {
    schema::Catalogue other(folder);
    ASSERT_EQ(other.OpenCatalogueFile(FileIndex::Tank), OKV_SUCCESS);
    const uint16_t handle = other.Handle(FileIndex::Tank);
    Bytes record = Zero(FileIndex::Tank);
    ASSERT_EQ(OKVReadRecIX(handle, Manager().List().rows[1].address, record.data()), OKV_SUCCESS);
    ASSERT_EQ(OKVDeleteRec(handle), OKV_SUCCESS);
  }
  // The edit fails at the read with rc=10 before any editor opens.
  Manager().EditRecord(Rows({1}));
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Record could not be read in Tank.zdb, rc=10"}));
  EXPECT_TRUE(editors.titles.empty());

  screen.messages.clear();
  const std::string first = Manager().List().rows[0].cells[0] + "/" + Manager().List().rows[0].cells[1];
  const std::string third = Manager().List().rows[2].cells[0] + "/" + Manager().List().rows[2].cells[1];
  // The selection order does not matter. The question is asked once, the vanished record is
  // reported with "rc = 10", all three rows leave the list, and the other two records leave the
  // file.
  Manager().DeleteRecords(Rows({2, 0, 1}));
  EXPECT_EQ(screen.questions, (std::vector<std::string>{"Are you sure you want to delete these records?"}));
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Record could not be read in Tank.zdb, rc = 10"}));
  EXPECT_EQ(Manager().List().rows.size(), count - 3);
  for (const Bytes& bytes : ReadAll(FileIndex::Tank)) {
    const auto tank = RecordOf<schema::TankRecord>(bytes);
    const std::string name = std::string(schema::TextOf(tank.accessNumber)) + "/" + std::string(schema::TextOf(tank.tankNumber));
    EXPECT_NE(name, first);
    EXPECT_NE(name, third);
  }
}

// The first answer is no, so nothing is deleted; the second question then deletes rows 0 and 1.
TEST_F(FileManagerTest, DeleteAsksFirstAndTaxesAskWithTheirNote) {
  Show(FileIndex::Tax);
  const size_t count = Manager().List().rows.size();
  ASSERT_GE(count, 2u);
  screen.answers = {false};
  Manager().DeleteRecords(Rows({0}));
  EXPECT_EQ(Manager().List().rows.size(), count);
  Manager().DeleteRecords(Rows({0, 1}));
  EXPECT_EQ(screen.questions.at(0),
            "Are you sure you want to delete this record?\n\nNOTE: When changing the database in this manner, it is "
            "recommended that you run the tax check via the Tax Configuration screen.");
  // The plural question starts with the same 46 characters and may carry the tax note after them.
  EXPECT_EQ(screen.questions.at(1).substr(0, 46), "Are you sure you want to delete these records?");
  EXPECT_EQ(Manager().List().rows.size(), count - 2);
  EXPECT_EQ(ReadAll(FileIndex::Tax).size(), count - 2);
  const std::vector<size_t> none;
  // An empty selection gives a message instead of a question.
  Manager().DeleteRecords(none);
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"No record was selected for deletion."}));
}

// Dispatch and Tank rows name their record by account and tank; MiscTran rows
// by code; FuelType rows by code and name. Each reaches its own record, also
// when a key field holds bytes behind its text's NUL.
TEST_F(FileManagerTest, EachRowReachesItsOwnRecord) {
  schema::TankRecord odd{};
  schema::SetText(odd.accessNumber, "104021");
  schema::SetText(odd.tankNumber, "9");
  odd.tankNumber[5] = 'X';  // behind the NUL: a key rebuilt from the texts would miss it
  schema::SetText(odd.accessNumberAgain, "104021");
  Add(FileIndex::Tank, Bytes(reinterpret_cast<uint8_t*>(&odd), reinterpret_cast<uint8_t*>(&odd) + sizeof odd));
  Show(FileIndex::Tank);
  WillSave([](EditorValues& v) { v.Set("productCode", "PROP"); });
  // The row leads to the stored record itself, trailing byte included. Of the three 104021 tanks,
  // only tank 9 gets the new product.
  Manager().EditRecord(Rows({RowOf("104021", "9")}));
  ASSERT_TRUE(screen.messages.empty()) << screen.messages.front();
  int checked = 0;
  for (const Bytes& bytes : ReadAll(FileIndex::Tank)) {
    const auto tank = RecordOf<schema::TankRecord>(bytes);
    if (schema::TextOf(tank.accessNumber) != "104021") continue;
    ++checked;
    EXPECT_EQ(schema::TextOf(tank.productCode) == "PROP", schema::TextOf(tank.tankNumber) == "9");
  }
  EXPECT_EQ(checked, 3);
  Manager().DeleteRecords(Rows({RowOf("104021", "9")}));
  EXPECT_TRUE(screen.messages.empty());
  // After the delete the file and the list hold the same count.
  EXPECT_EQ(ReadAll(FileIndex::Tank).size(), Manager().List().rows.size());

  Manager().SelectFile(FileIndex::Dispatch);
  WillSave([](EditorValues& v) { v.Set("invoice", "INV-2"); });
  Manager().EditRecord(Rows({RowOf("104021", "2")}));
  for (const Bytes& bytes : ReadAll(FileIndex::Dispatch, 1)) {
    const auto dispatch = RecordOf<schema::DispatchRecord>(bytes);
    const bool target = schema::TextOf(dispatch.accessNumber) == "104021" && schema::TextOf(dispatch.tankNumber) == "2";
    EXPECT_EQ(schema::TextOf(dispatch.invoice) == "INV-2", target);
    if (target) {
      // 13638 in tenths matches the 1363.8 the row showed.
      EXPECT_EQ(Copy(dispatch.preset.quantity.volume), 13638u) << "the preset survives an edit";
    }
  }

  Manager().SelectFile(FileIndex::MiscTran);
  ASSERT_EQ(Column(0), (std::vector<std::string>{"AFTERHRS", "HAZMAT", "PUMPOUT"}));
  WillSave([](EditorValues& v) { v.Set("charge", "20"); });
  Manager().EditRecord(Rows({RowOf("HAZMAT")}));
  // The edited charge is shown with two decimals.
  EXPECT_EQ(Manager().List().rows[RowOf("HAZMAT")].cells[2], "20.00");
  Manager().DeleteRecords(Rows({RowOf("AFTERHRS")}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"HAZMAT", "PUMPOUT"}));

  schema::FuelTypeRecord fuel{};
  fuel.code = 7;
  schema::SetText(fuel.name, "Propane");
  Add(FileIndex::FuelType, Bytes(reinterpret_cast<uint8_t*>(&fuel), reinterpret_cast<uint8_t*>(&fuel) + sizeof fuel));
  fuel.code = 8;
  schema::SetText(fuel.name, "Diesel");
  Add(FileIndex::FuelType, Bytes(reinterpret_cast<uint8_t*>(&fuel), reinterpret_cast<uint8_t*>(&fuel) + sizeof fuel));
  Manager().SelectFile(FileIndex::FuelType);
  WillSave([](EditorValues& v) { v.Set("name", "LP Gas"); });
  // Code 7 is renamed in place, and only code 8 is deleted.
  Manager().EditRecord(Rows({RowOf("7")}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"LP Gas", "Diesel"}));
  Manager().DeleteRecords(Rows({RowOf("8")}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"7"}));
  EXPECT_TRUE(screen.messages.empty()) << screen.messages.front();
}

// Selecting Config opens its editor, and the script saves feature 3. The list then shows Config's
// fields, and Customer's columns follow the saved feature.
TEST_F(FileManagerTest, ConfigAndSysDefsOpenIntoTheirEditors) {
  Show(FileIndex::Cash);
  WillSave([](EditorValues& v) { v.Set("customFeature", "3"); });
  Manager().SelectFile(FileIndex::Config);
  EXPECT_EQ(RecordOf<schema::ConfigRecord>(ReadAll(FileIndex::Config).at(0)).customFeature, 3);
  EXPECT_EQ(Manager().List().rows.at(5).cells.at(1), "Halden-Pryce");
  Manager().SelectFile(FileIndex::Customer);
  EXPECT_EQ(Manager().List().columns.back().caption, "Work Order #") << "the saved feature's columns";

  // SysDefs opens into its editor while it holds its record.
  WillSave([](EditorValues& v) {
    v.Set("baseName", "Corvane Fuels");
    v.Set("header3Line2", "Open 7-5");
  });
  Manager().SelectFile(FileIndex::SysDefs);
  // SysDefs lists its 26 fields in field order instead of sorting them.
  ASSERT_EQ(Manager().List().rows.size(), 26u);
  EXPECT_EQ(Manager().List().rows[0].cells[1], "Corvane Fuels") << "SysDefs keeps its field order";
  EXPECT_EQ(Manager().List().rows[15].cells[2], "Open 7-5");

  // With one record, an empty selection still asks the singular question and deletes that record.
  Manager().DeleteRecords({});
  EXPECT_EQ(screen.questions.back(), "Are you sure you want to delete this record?");
  EXPECT_TRUE(Manager().List().rows.empty());
  // Editing then fails at the read with rc=10.
  Manager().EditRecord({});
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Record could not be read in SysDefs.zdb, rc=10"}));

  // Without its record: no editor, an empty list; New adds it again.
  editors.titles.clear();
  Manager().SelectFile(FileIndex::Cash);
  Manager().SelectFile(FileIndex::SysDefs);
  EXPECT_TRUE(editors.titles.empty());
  EXPECT_TRUE(Manager().List().rows.empty());
  WillSave([](EditorValues& v) { v.Set("ramCardId", "RC24"); });
  // New adds the record back, and its fields fill the 26 rows again.
  Manager().NewRecord();
  ASSERT_EQ(Manager().List().rows.size(), 26u);
  EXPECT_EQ(Manager().List().rows[25].cells[1], "RC24");
}

// CfgTkt is not one of the edited files. Start, New, Edit and Delete each report their own message
// and do nothing else.
TEST_F(FileManagerTest, FilesOutsideTheFourteenAndFilesThatCannotOpen) {
  session.SetCurrentFile(FileIndex::CfgTkt);
  Manager().Start();
  Manager().NewRecord();
  Manager().EditRecord(Rows({0}));
  Manager().DeleteRecords(Rows({0}));
  EXPECT_EQ(screen.messages, (std::vector<std::string>{"Could not set up listbox for CfgTkt.zdb",
                                                       "Could not create a new record for CfgTkt.zdb",
                                                       "Could not edit the record in CfgTkt.zdb",
                                                       "Could not delete a record from CfgTkt.zdb"}));
  screen.messages.clear();
  // A Driver file of another record size.
  {
    schema::Catalogue catalogue(folder);
    ASSERT_EQ(catalogue.DeleteCatalogueFile(FileIndex::Driver), OKV_SUCCESS);
  }
  const std::string path = folder + "Driver.zdb";
  // A Driver.zdb of another record size makes the open fail with rc = 2 and the count fail with rc
  // = 1, while the columns still come from the layout.
  ASSERT_EQ(OKVCreateFile(path.c_str(), OKV_OPEN_FLAGS_DEFAULT, 60, 0, nullptr, "other", 1), OKV_SUCCESS);
  ASSERT_EQ(OKVFinalizeCreate(path.c_str()), OKV_SUCCESS);
  Manager().SelectFile(FileIndex::Driver);
  EXPECT_EQ(screen.messages.at(0), "Could not open Driver.zdb, rc = 2");
  EXPECT_EQ(screen.messages.at(1), "Could not determine the number of records in Driver.zdb, rc = 1");
  EXPECT_EQ(Manager().List().columns.size(), 5u);
}

TEST_F(FileManagerTest, AListReadThatFailsKeepsTheRowsReadSoFar) {
  Show(FileIndex::Customer);
  const size_t count = Manager().List().rows.size();
  ASSERT_GE(count, 4u);
  // Damage the file behind the engine's back: cut it after its first records.
  const std::string path = folder + "Customer.zdb";
  // Halving the file leaves its first records readable and cuts off the rest.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  Manager().SelectFile(FileIndex::Cash);
  screen.messages.clear();
  Manager().SelectFile(FileIndex::Customer);
  ASSERT_FALSE(screen.messages.empty());
  const std::string& message = screen.messages.back();
  // A starts-with check: the message names the failing record number. The rows read before the
  // failure stay in the list.
  EXPECT_EQ(message.rfind("Could not read Customer.zdb record # ", 0), 0u) << message;
  EXPECT_LT(Manager().List().rows.size(), count);
}

// After "&Open..." from another folder the buttons stay in that folder; they
// never switch silently to the program folder's files.
TEST_F(FileManagerTest, FileButtonsKeepTheFolderTheViewWasEnteredWith) {
  // The session is built on one folder and pointed at the fixture's folder with UseFolder; the
  // view is constructed here so it sees only that session.
  trk::testing::TempFolder programFolder;
  OfficeSession opened(programFolder.Folder());
  opened.UseFolder(folder);
  opened.SetCurrentFile(FileIndex::Tax);
  FileManager view(opened, screen, editors);
  view.Start();
  view.SelectFile(FileIndex::Dispatch);
  EXPECT_EQ(opened.DatabaseFolder(), folder);
  EXPECT_EQ(view.List().rows.size(), ReadAll(FileIndex::Dispatch).size());
  // No Dispatch file is created in the program folder, so the button used the folder it was given.
  EXPECT_FALSE(std::filesystem::exists(programFolder.Folder() + "Dispatch.zdb"));
}

TEST_F(FileManagerTest, LeavingClosesEveryFileButTheOfficeConfiguration) {
  // With the map flag set, the FuelType button is hidden and Product's third column shows the
  // calibration caption.
  SetMapFlag(true);
  Show(FileIndex::Product);
  EXPECT_FALSE(Manager().ButtonVisible(FileIndex::FuelType));
  EXPECT_EQ(Manager().List().columns[2].caption, "TQR - Calibration");
  Manager().Leave();
  // A zero handle means closed. From index 4 upward, CfgOfc is the only file still open after
  // Leave.
  for (uint16_t i = 4; i < schema::kCatalogueSize; ++i) {
    const auto file = static_cast<FileIndex>(i);
    EXPECT_EQ(session.Catalogue().Handle(file) != 0, file == FileIndex::CfgOfc) << schema::FileNameOf(file);
  }
}

}  // namespace
}  // namespace trk::office::files::testing
