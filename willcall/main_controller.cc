// Convert, Clean and the automatic start of the will-call program.
#include "willcall/main_controller.h"

#include <cstring>
#include <filesystem>

#include "schema/database_folder.h"
#include "willcall/cleaning.h"
#include "willcall/folders.h"
#include "willcall/text_conversion.h"

namespace trk::willcall {

using schema::Catalogue;
using schema::FileIndex;
using schema::NodeRecord;

// The reporter is built from the same screen and clock the controller is given. The current-folder
// function is stored and called only when a command needs the folder, so each call sees the folder
// as it is at that moment.
MainController::MainController(Screen& screen, SettingsStore& settings, Clock& clock, CurrentFolderFn currentFolder)
    : screen_(screen),
      settings_(settings),
      clock_(clock),
      currentFolder_(std::move(currentFolder)),
      reporter_(screen, clock) {}

// Only the first space-separated word is used, so "TRUCK1 and more words" looks up TRUCK1.
// Automatic mode is switched on before Convert so that Convert finds the node by this name instead
// of asking the user. The return value is whether automatic mode survived the run, which means no
// step reported a failure.
bool MainController::StartWithNode(std::string_view nodeName) {
  nodeName = FirstWord(nodeName);
  if (nodeName.empty()) return false;
  commandLineNode_ = std::string(nodeName);
  reporter_.SetAutomaticMode(true);
  Convert();
  return reporter_.automaticMode();
}

// Each early return happens before anything is opened. Once the node list is open, it is closed at
// the end whether a node was found and converted or not.
void MainController::Convert() {
  const std::optional<std::string> dataDepotFolder = ReadDataDepotFolder();
  if (!dataDepotFolder) return;
  Catalogue dataDepot(*dataDepotFolder);
  if (const uint8_t opened = dataDepot.OpenCatalogueFile(FileIndex::DDPNode); opened != OKV_SUCCESS) {
    reporter_.EngineFailure(opened, OKV_OP_OPEN_FILE, FileIndex::DDPNode);
    return;
  }
  const uint16_t nodeList = dataDepot.Handle(FileIndex::DDPNode);
  // In automatic mode the node comes from the command-line name. Otherwise the user chooses it in
  // the target-node dialog. A cancelled choice gives nullopt, and then nothing is converted and no
  // master folder is created.
  const std::optional<NodeRecord> node =
      reporter_.automaticMode() ? FindCommandLineNode(nodeList) : screen_.ChooseTargetNode(nodeList);
  if (node) ConvertForNode(*node);
  CloseReported(dataDepot, FileIndex::DDPNode);
}

// The warning is shown only after the folder setting has been read, so a missing setting stops the
// command before the warning appears. The application list is opened only once a node has been
// chosen, and it is closed before the node list.
void MainController::Clean() {
  const std::optional<std::string> dataDepotFolder = ReadDataDepotFolder();
  if (!dataDepotFolder) return;
  screen_.ShowMessage(MessageText(Msg::CleanWarning));
  Catalogue dataDepot(*dataDepotFolder);
  if (const uint8_t opened = dataDepot.OpenCatalogueFile(FileIndex::DDPNode); opened != OKV_SUCCESS) {
    reporter_.EngineFailure(opened, OKV_OP_OPEN_FILE, FileIndex::DDPNode);
    return;
  }
  if (const std::optional<NodeRecord> node = screen_.ChooseTargetNode(dataDepot.Handle(FileIndex::DDPNode))) {
    if (const uint8_t opened = dataDepot.OpenCatalogueFile(FileIndex::DDPAppl); opened != OKV_SUCCESS) {
      reporter_.EngineFailure(opened, OKV_OP_OPEN_FILE, FileIndex::DDPAppl);
    } else {
      const uint32_t removed = RemoveTakenOverRecords(reporter_, *dataDepotFolder,
                                                      dataDepot.Handle(FileIndex::DDPAppl), *node, currentFolder_());
      // The removed count is logged even when it is zero; it is a closing line, not a failure.
      reporter_.Log(Msg::RecordsRemoved, {removed, schema::TextOf(node->nodeName)});
      CloseReported(dataDepot, FileIndex::DDPAppl);
    }
  }
  CloseReported(dataDepot, FileIndex::DDPNode);
}

// A missing, empty or over-long value counts as unreadable.
std::optional<std::string> MainController::ReadDataDepotFolder() {
  // Settings that cannot be reached get their own message, which is checked before any value is
  // read.
  if (!settings_.Accessible()) {
    reporter_.Failure(Msg::PathAccessFailed);
    return std::nullopt;
  }
  std::optional<std::string> folder = settings_.Read(kPathDataDepotSetting);
  // A 260-character value is rejected in the tests, and so is a missing or empty one; all three
  // give the same message.
  if (!folder || folder->empty() || folder->size() > kMaxSettingLength) {
    reporter_.Failure(Msg::DataDepotPathReadFailed);
    return std::nullopt;
  }
  // The value is returned in the form DatabaseFolder gives it, which the folder builders join node
  // names onto directly.
  return schema::DatabaseFolder(*folder);
}

// Node names hold at most 8 characters; a longer name is not cut to match
// another node, it is simply not found.
std::optional<NodeRecord> MainController::FindCommandLineNode(uint16_t nodeList) {
  // The key is zero-filled and the same size as nodeName. A name is copied only when it is shorter
  // than the key, so at least one zero byte follows it. A longer name skips the read, leaves
  // result as OKV_RECORD_NOT_FOUND, and is reported exactly like a failed lookup. The tests show
  // that "truck1" still finds TRUCK1.
  NodeRecord node{};
  char key[sizeof node.nodeName] = {};
  uint8_t result = OKV_RECORD_NOT_FOUND;
  if (commandLineNode_.size() < sizeof key) {
    std::memcpy(key, commandLineNode_.data(), commandLineNode_.size());
    result = OKVReadRecEQ(nodeList, 0, key, &node);
  }
  if (result != OKV_SUCCESS) {
    reporter_.EngineFailure(result, OKV_OP_READ_REC_EQ, FileIndex::DDPNode);
    return std::nullopt;
  }
  return node;
}

void MainController::ConvertForNode(const NodeRecord& node) {
  const std::optional<std::string> sourcePath = settings_.Read(kPathSourceSetting);
  // Unlike the folder setting, an empty value passes this check; what happens to it is left to the
  // text conversion when it opens the file.
  if (!sourcePath || sourcePath->size() > kMaxSettingLength) {
    reporter_.Failure(Msg::SourcePathReadFailed);
    return;
  }
  const std::optional<std::string> currentFolder = currentFolder_();
  if (!currentFolder) {
    reporter_.Failure(Msg::NoCurrentFolder);
    return;
  }
  const std::string masterFolder = ConversionMasterFolder(*currentFolder, node);
  std::error_code ignored;  // an existing folder is fine; any other trouble shows in the open
  std::filesystem::create_directory(masterFolder, ignored);
  Catalogue master(masterFolder);
  // The master file is created if it does not exist yet. CloseReported runs after either branch.
  if (const uint8_t opened = master.OpenOrCreateCatalogueFile(FileIndex::WillCall); opened != OKV_SUCCESS) {
    reporter_.EngineFailure(opened, OKV_OP_OPEN_FILE, FileIndex::WillCall);
  } else {
    const uint32_t written = RunTextConversion(*sourcePath, master);
    // The written count is logged even when it is zero, so a conversion that failed part-way still
    // ends with its count line.
    reporter_.Log(Msg::RecordsWritten, {written, schema::TextOf(node.nodeName)});
  }
  CloseReported(master, FileIndex::WillCall);
}

uint32_t MainController::RunTextConversion(const std::string& sourcePath, Catalogue& master) {
  // Each parsed record goes straight into the master through this callback, which hands the
  // engine's result code back to the conversion to judge.
  return ConvertTextFile(sourcePath, reporter_, clock_, screen_, [&master](const schema::WillCallRecord& record) {
    return master.AddCatalogueRecord(FileIndex::WillCall, &record);
  });
}

// A close failure is reported but not returned, so callers carry on with their own remaining
// closes.
void MainController::CloseReported(Catalogue& catalogue, FileIndex file) {
  if (const uint8_t closed = catalogue.CloseCatalogueFile(file); closed != OKV_SUCCESS) {
    reporter_.EngineFailure(closed, OKV_OP_CLOSE_FILE, file);
  }
}

std::string_view FirstWord(std::string_view argument) {
  // Words are cut only at ' ', so a tab stays part of the word. An argument with a leading space
  // gives an empty word, and StartWithNode then returns false.
  const size_t space = argument.find(' ');
  return space == std::string_view::npos ? argument : argument.substr(0, space);
}

}  // namespace trk::willcall
