#include "office/core/session.h"

#include <utility>

namespace trk::office {
namespace {
std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

OfficeSession::OfficeSession(std::string programFolder)
    : programFolder_(WithSeparator(std::move(programFolder))),
      catalogue_(std::make_unique<schema::Catalogue>(programFolder_)) {}

void OfficeSession::UseFolder(std::string folder) {
  folder = WithSeparator(std::move(folder));
  if (folder == catalogue_->Folder()) return;
  catalogue_->CloseAll();
  catalogue_ = std::make_unique<schema::Catalogue>(std::move(folder));
}

}  // namespace trk::office
