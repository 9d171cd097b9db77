// TRKOffice's frame: the menus, shortcut keys, toolbar and status bar, and
// the one view shown at a time. Every command goes to ShellController, the
// main view or the USB copies; the frame only creates the views and keeps the
// commands' states in step with the active view.
//
// A view is created afresh each time it is shown (its initial update runs
// every time) and the one it replaces is deleted once control has left it, so
// a view may ask for another from inside one of its own button handlers.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>

#include "office/app/qt_screen.h"
#include "office/core/shell.h"
#include "office/core/usb_transfer.h"

class QAction;
class QMenu;

namespace trk::office::app {

class MainView;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(OfficeSession& session, QWidget* parent = nullptr);

  View ActiveView() const { return shell_.ActiveView(); }
  QAction* Action(Command command) const { return actions_.at(command); }
  // The main view while it is shown, else null.
  MainView* ShownMainView() const;
  // Opens a file named on the command line as "&Open..." would.
  void OpenFromCommandLine(const QString& path);
  void ShowAbout();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void Trigger(Command command);
  void SwitchTo(View view);
  void SwitchTo(std::optional<View> view) {
    if (view) SwitchTo(*view);
  }
  QWidget* CreateView(View view);
  void UpdateCommandStates();
  void RunConversion(Command command);
  void Print(bool preview);
  void ExportPdf();
  void LoadRecentFiles();
  void SaveRecentFiles();
  void RefreshRecentMenu();

  OfficeSession& session_;
  QtScreen screen_;
  ShellController shell_;
  UsbTransfer usb_;
  std::map<Command, QAction*> actions_;
  QAction* exportPdf_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  bool running_ = false;
};

}  // namespace trk::office::app
