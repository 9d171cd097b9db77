// The main view's form: the message list, the progress bar with "Records
// Processed:", the "File Generation" buttons and the fourteen "Edit Files"
// buttons. It wires them to MainViewController and shows what the
// conversions report, letting the window repaint while a conversion runs.
#pragma once

#include <QWidget>

#include "office/core/main_view.h"
#include "platform/qt/run_pump.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPrinter;
class QPushButton;

namespace trk::office::app {

class MainView final : public QWidget, public MainViewDisplay {
  Q_OBJECT

 public:
  MainView(OfficeSession& session, Screen& screen, QWidget* parent);

  void RunTQLoad();
  void RunTQRead();
  bool Running() const { return controller_.Running(); }
  // The list as printed: one line per entry.
  void PrintList(QPrinter* printer) const;
  QListWidget* list() const { return list_; }
  QPushButton* fileButton(schema::FileIndex index) const;

  void AddLine(std::string_view text) override;
  void ShowProgress(uint32_t range) override;
  void SetProgress(uint32_t position) override;
  void HideProgress() override;

 signals:
  void fileRequested(trk::schema::FileIndex index);
  void runningChanged(bool running);

 private:
  void Run(bool (MainViewController::*command)());

  MainViewController controller_;
  QListWidget* list_;
  QLabel* progressCaption_;
  QProgressBar* progress_;
  std::vector<std::pair<schema::FileIndex, QPushButton*>> fileButtons_;
  QWidget* buttons_;
  qtsupport::RunPump pump_;
};

}  // namespace trk::office::app
