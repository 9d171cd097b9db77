// The office controllers' Screen on Qt: message boxes titled "TRKOffice" and
// the file dialogs, their filters translated from the office's '|' pairs.
#pragma once

#include <QString>
#include <QWidget>

#include "office/core/screen.h"

namespace trk::office::app {

class QtScreen final : public Screen {
 public:
  explicit QtScreen(QWidget* parent) : parent_(parent) {}
  void ShowMessage(std::string_view text) override;
  bool AskOkCancel(std::string_view text) override;
  std::optional<std::string> ChooseFile(const FileDialogRequest& request) override;
  std::optional<std::string> ChooseFolder(std::string_view title) override;

 private:
  QWidget* parent_;
};

// "zdb Files (*.zdb)|*.zdb|All Files (*.*)|*.*||" -> "zdb Files (*.zdb);;All Files (*)".
QString QtFilterOf(std::string_view officeFilter);

}  // namespace trk::office::app
