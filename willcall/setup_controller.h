// The setup dialog's logic ("Setup TRK WillCall"): the path of the will-call
// text file and the distribution program's folder, kept in the settings.
//
// Contract:
//  - The dialog opens with the stored values that can be read.
//  - The paths change only through the two "Browse..." choices: a file for the
//    will-call text, a folder for the distribution program (there is no
//    program file to point at on Linux), kept with a trailing '/'. An empty
//    choice (a cancelled dialog) changes nothing.
//  - Accept writes both values, and only when a choice changed something; it
//    returns the messages to show for values that could not be written.
#pragma once

#include <string>
#include <vector>

#include "willcall/environment.h"

namespace trk::willcall {

class SetupController {
 public:
  explicit SetupController(SettingsStore& settings);

  const std::string& sourcePath() const { return sourcePath_; }
  const std::string& dataDepotFolder() const { return dataDepotFolder_; }

  void SourceFileChosen(const std::string& path);
  void DataDepotFolderChosen(const std::string& folder);

  std::vector<std::string> Accept();

 private:
  SettingsStore& settings_;
  std::string sourcePath_;
  std::string dataDepotFolder_;
  bool changed_ = false;
};

}  // namespace trk::willcall
