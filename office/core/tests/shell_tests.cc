/*
 * Tests the office shell against a ScriptedScreen and a temporary program folder: which menu
 * commands each view enables, which file names the File Management view accepts whatever their
 * case, how Open, New and Main move the session between folders and files, and how the recent-file
 * list keeps its order. Each test builds an OfficeSession on a TempFolder and hands it, with the
 * screen, to a ShellController. The screen's fileAnswers feed the file dialogs in order, and its
 * messages and dialogs record what the shell showed, so tests check both the session and the
 * screen.
 */
#include <gtest/gtest.h>

#include "office/core/shell.h"
#include "office/core/tests/fixture.h"
#include "schema/records.h"

namespace trk::office {
namespace {

using schema::FileIndex;
using testing::ScriptedScreen;

// Each row gives one view's expected state. A Configure entry is off only in its own view,
// ConfigureMain is off only in the Main view, and Print and PrintPreview share one column that is
// true only in Main. TQLoad is expected to be enabled in every view.
TEST(ShellTest, ConfigureEntriesAreDisabledInTheirOwnViewAndPrintOnlyInTheMainView) {
  struct Case {
    View view;
    bool general, ticket, taxes, main, print;
  };
  const Case cases[] = {
      {View::Main, true, true, true, false, true},
      {View::FileManagement, true, true, true, true, false},
      {View::Configuration, false, true, true, true, false},
      {View::TaxConfiguration, true, true, false, true, false},
      {View::TicketLayout, true, false, true, true, false},
  };
  trk::testing::TempFolder folder;
  OfficeSession session(folder.Folder());
  ScriptedScreen screen;
  ShellController shell(session, screen);
  for (const Case& c : cases) {
    shell.SetActiveView(c.view);
    // All rows run in one loop, so the view's numeric value is attached to any failure to show
    // which row broke.
    SCOPED_TRACE(static_cast<int>(c.view));
    EXPECT_EQ(shell.IsEnabled(Command::ConfigureGeneral), c.general);
    EXPECT_EQ(shell.IsEnabled(Command::ConfigureTicket), c.ticket);
    EXPECT_EQ(shell.IsEnabled(Command::ConfigureTaxes), c.taxes);
    EXPECT_EQ(shell.IsEnabled(Command::ConfigureMain), c.main);
    EXPECT_EQ(shell.IsEnabled(Command::Print), c.print);
    EXPECT_EQ(shell.IsEnabled(Command::PrintPreview), c.print);
    EXPECT_TRUE(shell.IsEnabled(Command::TQLoad));
  }
}

TEST(ShellTest, FileManagementNamesMatchWithoutRegardToCase) {
  // Mixed case is accepted, as "cash.ZDB" and "TOTALS.TRN" show. The whole name must match:
  // "Cash.zdb.bak" and "Cash" give nothing. Files such as CfgTkt.zdb or CompTran.trn are expected
  // to be refused by this view.
  const std::pair<const char*, std::optional<FileIndex>> cases[] = {
      {"cash.ZDB", FileIndex::Cash},   {"Customer.zdb", FileIndex::Customer}, {"TOTALS.TRN", FileIndex::Totals},
      {"CompTemp.trn", FileIndex::CompTemp}, {"CfgTkt.zdb", std::nullopt},  {"CompTran.trn", std::nullopt},
      {"Delivery.zdb", std::nullopt}, {"Logon.zdb", std::nullopt},          {"CfgOfc.zdb", FileIndex::CfgOfc},
      {"AppInfo.zdb", std::nullopt},  {"Cash.zdb.bak", std::nullopt},       {"Cash", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(FileManagementIndexOf(name), expected) << name;
}

// Three answers in turn: a file the view cannot edit, an accepted file in another folder, and a
// cancelled dialog.
TEST(ShellTest, OpenMovesToTheChosenFolderOnlyForAFileTheViewCanEdit) {
  trk::testing::TempFolder program, other;
  OfficeSession session(program.Folder());
  ScriptedScreen screen;
  ShellController shell(session, screen);

  screen.fileAnswers = {other.PathOf("CfgTkt.zdb")};
  EXPECT_EQ(shell.Open(), std::nullopt);
  EXPECT_EQ(screen.messages, std::vector<std::string>{"CfgTkt.zdb cannot be opened by the File Management utility."});
  // The refusal comes before any move, so the session stays on the program folder.
  EXPECT_EQ(session.DatabaseFolder(), program.Folder());
  EXPECT_TRUE(screen.dialogs.back().mustExist);
  EXPECT_EQ(screen.dialogs.back().filter, "zdb Files (*.zdb)|*.zdb|TRN Files (*.trn)|*.trn||");

  // A lower-case extension is still accepted. The session then switches to the file's folder and
  // file, and the path goes to the front of the recent list.
  screen.fileAnswers = {other.PathOf("driver.ZDB")};
  EXPECT_EQ(shell.Open(), View::FileManagement);
  EXPECT_EQ(session.DatabaseFolder(), other.Folder());
  EXPECT_EQ(session.CurrentFile(), FileIndex::Driver);
  EXPECT_EQ(shell.RecentFiles().Entries().front(), other.PathOf("driver.ZDB"));

  screen.fileAnswers = {std::nullopt};
  EXPECT_EQ(shell.Open(), std::nullopt);
}

// Driver.zdb starts with one record. After New it is opened again and expected to hold none, and
// no message means no confirmation was asked.
TEST(ShellTest, NewReplacesAnExistingFileWithAnEmptyOneWithoutAsking) {
  trk::testing::TempFolder program;
  OfficeSession session(program.Folder());
  schema::DriverRecord driver{};
  schema::SetText(driver.driverNumber, "7");
  ASSERT_EQ(session.Catalogue().AddCatalogueRecord(FileIndex::Driver, &driver), OKV_SUCCESS);
  ScriptedScreen screen;
  ShellController shell(session, screen);

  screen.fileAnswers = {program.PathOf("Driver.zdb")};
  EXPECT_EQ(shell.New(), View::FileManagement);
  EXPECT_TRUE(screen.messages.empty());
  EXPECT_EQ(screen.dialogs.back().title, "Create a new OKV file");
  ASSERT_EQ(session.Catalogue().OpenCatalogueFile(FileIndex::Driver), OKV_SUCCESS);
  // records starts at 1, so a call that left it untouched could not pass for an empty file.
  uint32_t records = 1, nodes = 0;
  ASSERT_EQ(OKVNumRecords(session.Catalogue().Handle(FileIndex::Driver), &records, &nodes), OKV_SUCCESS);
  EXPECT_EQ(records, 0u);

  // A name outside the File Management set is refused with the same message Open uses.
  screen.fileAnswers = {program.PathOf("Notes.zdb")};
  EXPECT_EQ(shell.New(), std::nullopt);
  EXPECT_EQ(screen.messages.back(), "Notes.zdb cannot be opened by the File Management utility.");
}

// Two catalogue files are opened first. Main must close both (handle 0) and show nothing.
TEST(ShellTest, MainClosesEveryOpenFile) {
  trk::testing::TempFolder program;
  OfficeSession session(program.Folder());
  ScriptedScreen screen;
  ShellController shell(session, screen);
  schema::Catalogue& catalogue = session.Catalogue();
  ASSERT_EQ(catalogue.OpenOrCreateCatalogueFile(FileIndex::Cash), OKV_SUCCESS);
  ASSERT_EQ(catalogue.OpenOrCreateCatalogueFile(FileIndex::Volume), OKV_SUCCESS);
  EXPECT_EQ(shell.Main(), View::Main);
  EXPECT_EQ(catalogue.Handle(FileIndex::Cash), 0);
  EXPECT_EQ(catalogue.Handle(FileIndex::Volume), 0);
  EXPECT_TRUE(screen.messages.empty());
}

// Six adds, newest first, at most four kept. After five adds the list is Volume, Driver, Tank,
// Tax, with Cash pushed out. Adding Tax again moves it to the front instead of repeating it: Tax,
// Volume, Driver, Tank.
TEST(ShellTest, RecentFilesKeepTheFourNewestWithoutRepeats) {
  RecentFileList recent;
  for (const char* path : {"/a/Cash.zdb", "/b/Tax.zdb", "/c/Tank.zdb", "/d/Driver.zdb", "/e/Volume.zdb", "/b/Tax.zdb"})
    recent.Add(path);
  EXPECT_EQ(recent.Entries(), (std::vector<std::string>{"/b/Tax.zdb", "/e/Volume.zdb", "/d/Driver.zdb", "/c/Tank.zdb"}));
  // Assign drops the empty entry and keeps the rest in their order.
  recent.Assign({"/x/Cash.zdb", "", "/y/Tax.zdb"});
  EXPECT_EQ(recent.Entries(), (std::vector<std::string>{"/x/Cash.zdb", "/y/Tax.zdb"}));
}

// Cash.zdb is listed but never created. Opening it gives no view, removes it from the list, and
// shows exactly one message.
TEST(ShellTest, ARecentFileThatHasGoneIsTakenOffTheList) {
  trk::testing::TempFolder program;
  OfficeSession session(program.Folder());
  ScriptedScreen screen;
  ShellController shell(session, screen);
  shell.RecentFiles().Add(program.PathOf("Cash.zdb"));
  EXPECT_EQ(shell.OpenRecent(program.PathOf("Cash.zdb")), std::nullopt);
  EXPECT_TRUE(shell.RecentFiles().Entries().empty());
  EXPECT_EQ(screen.messages.size(), 1u);
}

}  // namespace
}  // namespace trk::office
