/*
 * OfficeSession holds the program folder and one catalogue; UseFolder closes the catalogue's files
 * and replaces it only when the normalized folder differs.
 */
#include "office/core/session.h"

#include <utility>

#include "schema/database_folder.h"

namespace trk::office {
OfficeSession::OfficeSession(std::string programFolder)
    : programFolder_(schema::DatabaseFolder(programFolder)),
      catalogue_(std::make_unique<schema::Catalogue>(programFolder_)) {}

void OfficeSession::UseFolder(std::string folder) {
  folder = schema::DatabaseFolder(folder);
  if (folder == catalogue_->Folder()) return;
  catalogue_->CloseAll();
  catalogue_ = std::make_unique<schema::Catalogue>(std::move(folder));
}

}  // namespace trk::office
