// The office program's frame: which of the five views is shown, which
// commands are available in it, the recent-file list, and the file commands
// "&Open...", "&New" and "&Main".
//
// Contract:
//  - Exactly one view is active. A command that leads to a view returns the
//    view to show; the frame then creates that view afresh (its initial update
//    runs every time) and reports it back with SetActiveView.
//  - "&Open..." and "&New" move the session to the chosen file's folder only
//    when the name is one the file management view can open; a refused name
//    changes nothing, so the main view's conversions never run in a folder
//    they did not choose.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "office/core/screen.h"
#include "office/core/session.h"

namespace trk::office {

enum class View { Main, FileManagement, Configuration, TaxConfiguration, TicketLayout };

enum class Command {
  New, Open, TQLoad, TQRead, CopyToUsb, CopyFromUsb, Print, PrintPreview, PrintSetup, RecentFile, Exit,
  ConfigureGeneral, ConfigureTicket, ConfigureTaxes, ConfigureMain, HelpTopics, About,
};

// The four most recent files, newest first; a name already listed moves up.
class RecentFileList {
 public:
  static constexpr size_t kSize = 4;
  void Add(const std::string& path);
  void Remove(const std::string& path);
  void Assign(std::vector<std::string> paths);
  const std::vector<std::string>& Entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// The catalogue file a file-management name stands for, matched without regard
// to case among the files that view edits; nothing for any other name.
std::optional<schema::FileIndex> FileManagementIndexOf(std::string_view fileName);

class ShellController {
 public:
  ShellController(OfficeSession& session, Screen& screen) : session_(session), screen_(screen) {}

  View ActiveView() const { return active_; }
  void SetActiveView(View view) { active_ = view; }
  bool IsEnabled(Command command) const;

  std::optional<View> Open();
  // Opens a path of the recent-file list as "&Open..." opens a chosen file.
  std::optional<View> OpenRecent(const std::string& path);
  std::optional<View> New();
  // Closes every open catalogue file, then leads to the main view.
  View Main();
  // The view a "Con&figure" command or a main view's file button leads to.
  std::optional<View> ShowFile(schema::FileIndex index);

  RecentFileList& RecentFiles() { return recent_; }

 private:
  std::optional<View> OpenPath(const std::string& path);

  OfficeSession& session_;
  Screen& screen_;
  View active_ = View::Main;
  RecentFileList recent_;
};

}  // namespace trk::office
