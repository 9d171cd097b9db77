// "Setup TRK WillCall": the will-call text file and the distribution program's
// folder, each shown read-only and changed through its "Browse..." button; the
// text file through a file dialog, the folder through a folder chooser (on
// Linux there is no "DataDepot.exe" to point at).
//
// Keyboard: the focus starts on the first "Browse..."; Tab goes through each
// path, then its "Browse...", then "OK" and "Cancel"; Alt+P and Alt+D (the
// labels' mnemonics) go to the Browse of their path. After a choice the focus
// moves to "OK", so Enter confirms instead of browsing again.
#pragma once

#include <QDialog>

#include "willcall/setup_controller.h"

class QLineEdit;
class QPushButton;

namespace trk::willcall {

class SetupDialog final : public QDialog {
 public:
  SetupDialog(SettingsStore& settings, QWidget* parent);

  QLineEdit* sourceField() const { return source_; }
  QLineEdit* dataDepotField() const { return dataDepot_; }
  QPushButton* browseSourceButton() const { return browseSource_; }
  QPushButton* browseDataDepotButton() const { return browseDataDepot_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void BrowseSource();
  void BrowseDataDepot();
  void Accept();
  void ShowPaths();

  SetupController controller_;
  QLineEdit* source_;
  QLineEdit* dataDepot_;
  QPushButton* browseSource_;
  QPushButton* browseDataDepot_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace trk::willcall
