// The two stored paths of the setup dialog.
#include "willcall/setup_controller.h"

#include "schema/database_folder.h"
#include "willcall/folders.h"
#include "willcall/messages.h"

namespace trk::willcall {

SetupController::SetupController(SettingsStore& settings) : settings_(settings) {
  // If the settings cannot be reached, both paths stay empty; a value that cannot be read also
  // becomes "".
  if (!settings_.Accessible()) return;
  sourcePath_ = settings_.Read(kPathSourceSetting).value_or("");
  dataDepotFolder_ = settings_.Read(kPathDataDepotSetting).value_or("");
}

void SetupController::SourceFileChosen(const std::string& path) {
  if (path.empty()) return;
  sourcePath_ = path;
  changed_ = true;
}

void SetupController::DataDepotFolderChosen(const std::string& folder) {
  if (folder.empty()) return;
  // The folder is stored in DatabaseFolder form, so a chosen "/opt/ddp" is kept as "/opt/ddp/".
  dataDepotFolder_ = schema::DatabaseFolder(folder);
  changed_ = true;
}

// Both values are written even when only one changed, so a value that was never read goes out as
// "". changed_ is reset even after a failed write, so calling Accept again writes nothing until
// another choice is made.
std::vector<std::string> SetupController::Accept() {
  std::vector<std::string> problems;
  if (!changed_) return problems;
  if (!settings_.Write(kPathSourceSetting, sourcePath_)) problems.push_back(MessageText(Msg::SourcePathWriteFailed));
  if (!settings_.Write(kPathDataDepotSetting, dataDepotFolder_)) {
    problems.push_back(MessageText(Msg::DataDepotPathWriteFailed));
  }
  changed_ = false;
  return problems;
}

}  // namespace trk::willcall
