// The state the office program's views share for as long as it runs: the
// database folder with the handle table of the catalogue, and the file that the
// file management view works on.
//
// Contract:
//  - The catalogue's files stay open between commands until "&Main" or a copy
//    command closes them; a view never holds a handle of its own for a
//    catalogue file.
//  - UseFolder() moves the session to another database folder; the files of
//    the previous folder are closed first, so that no handle ever names a file
//    of a folder the views no longer show.
//  - Not thread-safe: the interface thread owns it.
#pragma once

#include <memory>
#include <string>

#include "schema/catalogue.h"

namespace trk::office {

class OfficeSession {
 public:
  // programFolder: the program's own folder, ending in '/'.
  explicit OfficeSession(std::string programFolder);

  const std::string& ProgramFolder() const { return programFolder_; }
  schema::Catalogue& Catalogue() { return *catalogue_; }
  const std::string& DatabaseFolder() const { return catalogue_->Folder(); }
  // Switches the database folder (a trailing '/' is added when missing; an empty
  // folder names the current one).
  void UseFolder(std::string folder);

  schema::FileIndex CurrentFile() const { return currentFile_; }
  void SetCurrentFile(schema::FileIndex index) { currentFile_ = index; }

 private:
  std::string programFolder_;
  std::unique_ptr<schema::Catalogue> catalogue_;
  schema::FileIndex currentFile_ = schema::FileIndex::Cash;
};

}  // namespace trk::office
