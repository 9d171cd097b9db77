// "TRK WillCall": the log list, the progress bar (shown only during a
// conversion) and the buttons "&Convert", "&Setup", "C&lean" and "&About
// TRKWillCall..." (a button, where a Linux user looks for it, and the window's
// context menu, as there is no system menu to carry it). Everything it does is
// MainController's; this only wires.
//
// Contract:
//  - One command at a time: while Convert or Clean runs, the three command
//    buttons are disabled, and closing the window waits for the command's end.
//  - During a conversion the window stays painted and answers (the conversion
//    pumps the event loop between progress steps, see platform/qt/run_pump.h).
#pragma once

#include <QDialog>

#include <optional>

#include "platform/qt/log_list.h"
#include "platform/qt/run_pump.h"
#include "willcall/environment.h"
#include "willcall/main_controller.h"

class QProgressBar;
class QPushButton;

namespace trk::willcall {

class MainDialog final : public QDialog, public Screen {
 public:
  static constexpr int kMaxLogLines = 100;

  MainDialog(SettingsStore& settings, Clock& clock, QWidget* parent = nullptr);

  // The command line's node name: converts for it and closes the dialog when
  // nothing went wrong.
  void StartWithNode(const QString& nodeName);

  qtsupport::LogList* logList() const { return log_; }
  QProgressBar* progressBar() const { return progress_; }
  QPushButton* convertButton() const { return convert_; }
  bool busy() const { return busy_; }

  void AddLogLine(const std::string& line) override;
  void ShowProgress(uint32_t maximum) override;
  void StepProgress() override;
  void HideProgress() override;
  void ShowMessage(const std::string& text) override;
  std::optional<schema::NodeRecord> ChooseTargetNode(uint16_t nodeListHandle) override;

  // Ends the dialog, or, during a command, once the command has ended.
  void done(int result) override;

 private:
  template <typename Command>
  void RunCommand(Command command);
  void ShowSetup();
  void ShowAbout();

  SettingsStore& settings_;
  qtsupport::LogList* log_;
  QProgressBar* progress_;
  QPushButton* convert_;
  QPushButton* setup_;
  QPushButton* clean_;
  MainController controller_;
  qtsupport::RunPump pump_;
  bool busy_ = false;
  std::optional<int> endAfterCommand_;
};

}  // namespace trk::willcall
