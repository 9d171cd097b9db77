/*
 * Runs the main view controller's TQLoad and TQRead conversions end to end on a sample dispatch
 * file and a generated transaction day, in a fresh program folder per test. The fixture writes the
 * office configuration straight into CfgOfc, and InitialUpdate makes the controller read it, so
 * each test sets the source, destination and map flag before that call. A RecordingDisplay
 * collects list lines and progress calls, and ScriptedScreen answers the file dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "office/core/file_copy.h"
#include "office/core/main_view.h"
#include "office/core/tests/fixture.h"
#include "schema/records.h"
#include "tools/trangen/generator.h"

namespace trk::office {
namespace {

namespace fs = std::filesystem;
using schema::FileIndex;
using testing::ReadFile;
using testing::RecordingDisplay;
using testing::ScriptedScreen;
using testing::WriteFile;

class MainViewTest : public ::testing::Test {
 protected:
  // Members are built in declaration order. program_ makes the folder, session_ uses it, and view_
  // takes the session, screen and display, so the fields must keep this order.
  MainViewTest() : session_(program_.Folder()), view_(session_, screen_, display_) {}

  // A separate Catalogue writes the record and leaves the session's handles alone. An ASSERT
  // inside this void helper ends only the helper, not the test.
  void ConfigureOffice(const std::string& source, const std::string& destination, uint8_t mapFlag = 0) {
    schema::OfficeConfigRecord office = schema::DefaultOfficeConfigRecord();
    schema::SetText(office.dispatchSource, source);
    schema::SetText(office.deliveryDestination, destination);
    office.mapProductToCalibration = mapFlag;
    schema::Catalogue catalogue(program_.Folder());
    ASSERT_EQ(catalogue.AddCatalogueRecord(FileIndex::CfgOfc, &office), OKV_SUCCESS);
  }
  std::string Sample() const { return testing::SamplesFolder() + "DELLOAD.DAT"; }
  uint32_t Records(FileIndex index) {
    EXPECT_EQ(session_.Catalogue().OpenCatalogueFile(index), OKV_SUCCESS);
    uint32_t records = 0, nodes = 0;
    // The node count is ignored. The file stays open through the session after the call.
    OKVNumRecords(session_.Catalogue().Handle(index), &records, &nodes);
    return records;
  }

  trk::testing::TempFolder program_;
  OfficeSession session_;
  ScriptedScreen screen_;
  RecordingDisplay display_;
  MainViewController view_;
};

// The FuelType button shows while the map flag is 0 and hides once a second InitialUpdate reads 1.
// Other buttons are unaffected, and nothing reaches the list.
TEST_F(MainViewTest, TheFuelTypeButtonFollowsTheMapFlag) {
  view_.InitialUpdate();
  EXPECT_TRUE(view_.IsFileButtonVisible(FileIndex::FuelType));
  ConfigureOffice("", "", 1);
  view_.InitialUpdate();
  EXPECT_FALSE(view_.IsFileButtonVisible(FileIndex::FuelType));
  EXPECT_TRUE(view_.IsFileButtonVisible(FileIndex::Customer));
  EXPECT_EQ(FileButtonCaption(FileIndex::MiscTran), "MiscTran");
  EXPECT_TRUE(display_.lines.empty());
}

// A source inside the program folder is read in place: the copied-to line names the source itself,
// and no dialog appears.
TEST_F(MainViewTest, ASourceOnTheSameFileSystemIsReadWhereItIs) {
  const std::string source = program_.PathOf("today.dat");
  fs::copy_file(Sample(), source);
  ConfigureOffice(source, "");
  view_.InitialUpdate();
  ASSERT_TRUE(view_.RunTQLoad());
  EXPECT_TRUE(display_.Has("Source file: " + source));
  EXPECT_TRUE(display_.Has("File copied to: " + source));
  EXPECT_TRUE(screen_.dialogs.empty());
  // The office variant's messages reach the list; the files stay open for the session.
  EXPECT_GT(display_.lines.size(), 3u);
  EXPECT_NE(session_.Catalogue().Handle(FileIndex::Volume), 0);
  EXPECT_GT(Records(FileIndex::Dispatch), 0u);
  // The bar: one range of file length / 10, hidden at the end.
  ASSERT_EQ(display_.ranges.size(), 1u);
  // The range is the source's byte count divided by 10, so a 12345-byte file gives 1234.
  EXPECT_EQ(display_.ranges[0], fs::file_size(source) / 10);
  EXPECT_FALSE(display_.visible);
  EXPECT_GT(display_.steps, 0u);
}

TEST_F(MainViewTest, ASourceOnAnotherFileSystemIsCopiedIntoTheDatabaseFolder) {
  // A source under /dev/shm is taken to lie on another file system than the temporary folder. The
  // process id keeps parallel runs from sharing a name.
  if (!fs::exists("/dev/shm")) GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string source = "/dev/shm/trk-office-" + std::to_string(::getpid()) + "-DELLOAD.DAT";
  fs::copy_file(Sample(), source, fs::copy_options::overwrite_existing);
  ConfigureOffice(source, "");
  view_.InitialUpdate();
  ASSERT_TRUE(view_.RunTQLoad());
  fs::remove(source);
  EXPECT_TRUE(display_.Has("Source file: " + source));
  EXPECT_TRUE(display_.Has("File copied to: " + program_.Folder() + fs::path(source).filename().string()));
  EXPECT_EQ(ReadFile(program_.Folder() + fs::path(source).filename().string()), ReadFile(Sample()));
}

// A configured source that does not exist opens the dialog proposing that path. Cancelling returns
// false and creates no Dispatch file, while a chosen path that is also missing ends with the abort
// line.
TEST_F(MainViewTest, WithoutAUsableSourceTheDialogAsksAndCancelEndsQuietly) {
  ConfigureOffice(program_.PathOf("missing.dat"), "");
  view_.InitialUpdate();
  screen_.fileAnswers = {std::nullopt};
  EXPECT_FALSE(view_.RunTQLoad());
  ASSERT_EQ(screen_.dialogs.size(), 1u);
  EXPECT_EQ(screen_.dialogs[0].title, "Generate TRK Delivery files from this text file");
  EXPECT_EQ(screen_.dialogs[0].proposedPath, program_.PathOf("missing.dat"));
  EXPECT_FALSE(fs::exists(program_.PathOf("Dispatch.zdb")));

  screen_.fileAnswers = {program_.PathOf("also-missing.dat")};
  EXPECT_FALSE(view_.RunTQLoad());
  EXPECT_EQ(display_.lines.back(), "The source file could not be opened. TQLoad file conversion has been aborted.");

  // An empty source path goes to the dialog at once, proposing DELLOAD.DAT the first time.
  MainViewController fresh(session_, screen_, display_);
  // Handles are closed before CfgOfc is deleted, so the fresh controller loads with no office
  // configuration and an empty source.
  session_.Catalogue().CloseAll();
  fs::remove(program_.PathOf("CfgOfc.zdb"));
  fresh.InitialUpdate();
  screen_.dialogs.clear();
  screen_.fileAnswers = {Sample()};
  EXPECT_TRUE(fresh.RunTQLoad());
  // The proposal is the bare name, not a path in any folder.
  EXPECT_EQ(screen_.dialogs[0].proposedPath, "DELLOAD.DAT");
  EXPECT_GT(Records(FileIndex::Dispatch), 0u);
}

TEST_F(MainViewTest, TQReadAfterTQLoadWritesTheDeliveryFileAndConsumesTheDay) {
  const std::string destination = program_.PathOf("DELREAD.DAT");
  ConfigureOffice(Sample(), destination);
  view_.InitialUpdate();
  ASSERT_TRUE(view_.RunTQLoad());
  // The catalogue is closed before the generator writes a day of 60 records with no pending sales
  // into the same folder.
  session_.Catalogue().CloseAll();
  tools::TransactionDayOptions day;
  day.records = 60;
  day.pendingSales = 0;
  tools::TransactionDayCounts counts;
  ASSERT_EQ(tools::WriteTransactionDay(program_.Folder(), day, &counts), OKV_SUCCESS);

  display_.lines.clear();
  display_.ranges.clear();
  ASSERT_TRUE(view_.RunTQRead());
  EXPECT_TRUE(display_.Has("Output file: " + destination)) << display_.lines.front();
  EXPECT_GT(ReadFile(destination).size(), 100u);
  EXPECT_EQ(display_.ranges.size(), 1u);
  EXPECT_FALSE(display_.visible);
  EXPECT_FALSE(fs::exists(program_.PathOf("CompTran.trn"))) << "a clean office run deletes the day it read";
}

// With no CfgOfc the destination is empty, so TQRead goes straight to the dialog, whose filter
// lists all files first.
TEST_F(MainViewTest, WithoutADestinationTQReadAsksForOne) {
  view_.InitialUpdate();
  screen_.fileAnswers = {std::nullopt};
  EXPECT_FALSE(view_.RunTQRead());
  ASSERT_EQ(screen_.dialogs.size(), 1u);
  EXPECT_EQ(screen_.dialogs[0].title, "Generate text file from TRK Delivery CompTran.trn file");
  EXPECT_EQ(screen_.dialogs[0].filter, "All Files (*.*)|*.*|DAT Files (*.dat)|*.dat||");
}

}  // namespace
}  // namespace trk::office
