/*
 * Carries out the office frame's file commands and decides which commands the active view allows.
 * "&Open...", a recent entry and "&New" all pass the chosen file's name through
 * FileManagementIndexOf before anything in the session changes. Only a matched name moves the
 * session to the file's folder, sets the current file and leads to the file management view.
 * "&New" also deletes any existing copy of that catalogue file and creates it empty. "&Main"
 * closes each catalogue file that holds a handle, reports each close that fails, and still leads
 * to the main view.
 */
#include "office/core/shell.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

#include "office/core/file_copy.h"
#include "office/core/messages.h"

namespace trk::office {
namespace {

using schema::FileIndex;

// The catalogue files that "&Open..." and "&New" accept: indexes 4 to 34
// without the ticket layout (it has a view of its own), the completed
// transactions, and the delivery, duplicate-ticket and logon files.
constexpr std::array<uint16_t, 6> kNotByName = {7, 8, 12, 13, 17, 20};
// The search in FileManagementIndexOf starts here, so no index below this one is ever matched by
// name.
constexpr uint16_t kFirstByName = 4;

constexpr const char* kOpenFilter = "zdb Files (*.zdb)|*.zdb|TRN Files (*.trn)|*.trn||";
constexpr const char* kNewFilter = "zdb Files (*.zdb)|*.zdb||";

}  // namespace

// Removing first keeps each path listed once. Adding a path that is already third moves it to the
// front. With A, B, C, D listed, Add(E) gives E, A, B, C, because the list is cut back to kSize.
void RecentFileList::Add(const std::string& path) {
  Remove(path);
  entries_.insert(entries_.begin(), path);
  if (entries_.size() > kSize) entries_.resize(kSize);
}

void RecentFileList::Remove(const std::string& path) { std::erase(entries_, path); }

// Walks the paths from last to first, because Add puts each path at the front; the list therefore
// ends in the given order. Empty entries are skipped, and a duplicate keeps its earliest place.
// {A, "", B, A} adds A, then B, then A, which leaves A, B. Given more than four paths, the first
// four distinct ones survive.
void RecentFileList::Assign(std::vector<std::string> paths) {
  entries_.clear();
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    if (!it->empty()) Add(*it);
  }
}

// Lengths are compared before the case-insensitive byte comparison, so a name that differs only in
// case matches while a mere prefix does not. The first index in range that is not in kNotByName
// and matches is returned.
std::optional<FileIndex> FileManagementIndexOf(std::string_view fileName) {
  for (uint16_t index = kFirstByName; index < schema::kCatalogueSize; ++index) {
    if (std::find(kNotByName.begin(), kNotByName.end(), index) != kNotByName.end()) continue;
    const char* name = schema::FileCatalogue[index].diskFileName;
    if (std::strlen(name) == fileName.size() && ::strncasecmp(name, fileName.data(), fileName.size()) == 0) {
      return static_cast<FileIndex>(index);
    }
  }
  return std::nullopt;
}

// Each configure command is greyed out only while its own view is shown, and printing works only
// from the main view. Every other command, including any without a case here, is enabled.
bool ShellController::IsEnabled(Command command) const {
  switch (command) {
    case Command::ConfigureGeneral: return active_ != View::Configuration;
    case Command::ConfigureTicket: return active_ != View::TicketLayout;
    case Command::ConfigureTaxes: return active_ != View::TaxConfiguration;
    case Command::ConfigureMain: return active_ != View::Main;
    case Command::Print:
    case Command::PrintPreview: return active_ == View::Main;
    default: return true;
  }
}

// The dialog accepts only existing files. A cancel returns nothing and leaves the session
// untouched.
std::optional<View> ShellController::Open() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.filter = kOpenFilter;
  request.mustExist = true;
  const auto chosen = screen_.ChooseFile(request);
  if (!chosen) return std::nullopt;
  return OpenPath(*chosen);
}

// A recent path whose file is gone is dropped from the list and reported, so it is not offered
// again.
std::optional<View> ShellController::OpenRecent(const std::string& path) {
  if (!FileExists(path)) {
    recent_.Remove(path);
    screen_.ShowMessage(Message(Msg::RecentFileMissing, path));
    return std::nullopt;
  }
  return OpenPath(path);
}

// The name is checked before UseFolder, so a refused name leaves the database folder and current
// file as they were. Only an accepted path enters the recent list.
std::optional<View> ShellController::OpenPath(const std::string& path) {
  const std::string name = NameOf(path);
  const auto index = FileManagementIndexOf(name);
  if (!index) {
    screen_.ShowMessage(Message(Msg::NotAFileManagementFile, name));
    return std::nullopt;
  }
  session_.UseFolder(FolderOf(path));
  session_.SetCurrentFile(*index);
  recent_.Add(path);
  return View::FileManagement;
}

// The Save dialog lets the person name a file that already exists. That catalogue file is then
// deleted and created again, empty, in the chosen folder.
std::optional<View> ShellController::New() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = "Create a new OKV file";
  request.filter = kNewFilter;
  const auto chosen = screen_.ChooseFile(request);
  if (!chosen) return std::nullopt;
  const std::string name = NameOf(*chosen);
  const auto index = FileManagementIndexOf(name);
  if (!index) {
    // Said aloud: a name the view cannot edit would otherwise end in silence.
    screen_.ShowMessage(Message(Msg::NotAFileManagementFile, name));
    return std::nullopt;
  }
  session_.UseFolder(FolderOf(*chosen));
  schema::Catalogue& catalogue = session_.Catalogue();
  // Deletion is tried only when the file exists. A failed delete returns before the create is
  // attempted, and the current file stays as it was.
  if (catalogue.FileExists(*index) && catalogue.DeleteCatalogueFile(*index) != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::NewDeleteFailed));
    return std::nullopt;
  }
  if (catalogue.CreateCatalogueFile(*index) != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::NewCreateFailed));
    return std::nullopt;
  }
  session_.SetCurrentFile(*index);
  return View::FileManagement;
}

// A zero handle marks a file that is not open, and that file is skipped. A failed close is
// reported with the file's name and code, and the loop carries on with the remaining files.
View ShellController::Main() {
  schema::Catalogue& catalogue = session_.Catalogue();
  for (uint16_t i = 0; i < schema::kCatalogueSize; ++i) {
    const auto index = static_cast<FileIndex>(i);
    if (catalogue.Handle(index) == 0) continue;
    const uint8_t rc = catalogue.CloseCatalogueFile(index);
    if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::MainCloseFailed, schema::FileNameOf(index), rc));
  }
  return View::Main;
}

// Only the current file changes; the database folder stays as it is.
std::optional<View> ShellController::ShowFile(FileIndex index) {
  session_.SetCurrentFile(index);
  return View::FileManagement;
}

}  // namespace trk::office
