// "TRKTQRead": the log list (the newest 100 lines), the progress bar (shown only
// during a run), "&Convert" and "&About TRKTQRead..." (a button, where a Linux
// user looks for it, and the window's context menu, as there is no system menu
// to carry it). Minimising puts the window into the notification area when the
// desktop has one; a double click or a right click on the icon brings it back.
//
// Everything it decides is ReaderController's; this wires the widgets and the
// "TQFSUPDATE" channel to it.
//
// Contract:
//  - The focus starts on "&Convert", the default button: Enter or Space asks
//    for a run, as a click does.
//  - Runs happen one at a time, in the order their requests arrived. During a
//    run the window stays painted and answers (the run pumps the event loop
//    between lines, see platform/qt/run_pump.h); a request that arrives
//    meanwhile waits for the run to end, and so does closing the window.
//  - When the exit rule ends the program the dialog is finished with
//    exitStatus() set; the program ends on finished().
#pragma once

#include <QDBusConnection>
#include <QDialog>
#include <QSystemTrayIcon>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/qt/log_list.h"
#include "platform/qt/run_pump.h"
#include "tqread/app/reader_controller.h"

class QProgressBar;
class QPushButton;

namespace trk::tqread::app {

class RequestChannel;

class MainDialog final : public QDialog, public ReaderScreen {
 public:
  static constexpr int kMaxLogLines = 100;
  using TrayAvailableFn = std::function<bool()>;

  MainDialog(CommandLine commandLine, Clock& clock, QDBusConnection bus,
             TrayAvailableFn trayAvailable = QSystemTrayIcon::isSystemTrayAvailable, QWidget* parent = nullptr);

  // Asks for the start-up run.
  void Start() { controller_.Start(); }
  int exitStatus() const { return exitStatus_; }
  bool running() const { return running_; }

  qtsupport::LogList* logList() const { return log_; }
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* convertButton() const { return convert_; }
  QPushButton* aboutButton() const { return about_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }
  const RequestChannel& requests() const { return *requests_; }

  void AddLogLine(const std::string& line) override;
  void ShowProgress(uint32_t position, uint32_t range) override;
  void HideProgress() override;
  void SendConversionRequest(int32_t trigger) override;

  // Ends the dialog, or, during a run, once the run has ended.
  void done(int result) override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ConversionRequested(int32_t trigger);
  void RunPendingRequests();
  void ShowAbout();
  void HideInTray();
  void TrayActivated(QSystemTrayIcon::ActivationReason reason);

  qtsupport::LogList* log_;
  QProgressBar* progress_;
  QPushButton* convert_;
  QPushButton* about_;
  QSystemTrayIcon* tray_;
  RequestChannel* requests_;
  TrayAvailableFn trayAvailable_;
  ReaderController controller_;
  qtsupport::RunPump pump_;
  bool running_ = false;
  std::deque<int32_t> pendingRequests_;
  std::optional<int> endAfterRun_;
  int exitStatus_ = 0;
};

}  // namespace trk::tqread::app
