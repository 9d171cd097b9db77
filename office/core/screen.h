// What an office controller asks of the screen: a message box, an OK/Cancel
// question, a file or folder dialog. The Qt program implements it with message
// boxes and file dialogs; tests implement it with scripted answers.
//
// Contract: every call is made on the interface thread and returns when the
// person has answered. Texts arrive without line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trk::office {

// A file dialog as the office describes it. The filter is written in pairs
// separated by '|' ("zdb Files (*.zdb)|*.zdb|TRN Files (*.trn)|*.trn||").
struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string title;           // empty: the dialog's own default
  std::string filter;
  std::string defaultExtension;  // without the dot; empty for none
  std::string proposedPath;    // a file name or full path to start from
  bool mustExist = false;      // open dialogs: only an existing file
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual void ShowMessage(std::string_view text) = 0;
  // True for OK.
  virtual bool AskOkCancel(std::string_view text) = 0;
  // The chosen full path, or nothing when the person cancelled.
  virtual std::optional<std::string> ChooseFile(const FileDialogRequest& request) = 0;
  // A folder, ending in '/', or nothing when cancelled.
  virtual std::optional<std::string> ChooseFolder(std::string_view title) = 0;
};

}  // namespace trk::office
