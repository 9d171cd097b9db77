// The office configuration form: the two paths with their "Browse..." buttons,
// the tax-field drop-down and the three switches, over OfficeConfigController.
#pragma once

#include <QWidget>

#include "office/core/office_config.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace trk::office::app {

class ConfigurationView final : public QWidget {
  Q_OBJECT

 public:
  ConfigurationView(OfficeSession& session, Screen& screen, QWidget* parent);

  void MainScreen();
  void Cancel();

  QLineEdit* sourceEdit() const { return source_; }
  QComboBox* taxFieldsBox() const { return taxFields_; }
  QCheckBox* appendBox() const { return append_; }

 signals:
  void mainViewRequested();

 private:
  void Show(const OfficeConfigForm& form);
  OfficeConfigForm Form() const;

  OfficeConfigController controller_;
  QLineEdit* source_;
  QLineEdit* destination_;
  QComboBox* taxFields_;
  QCheckBox* append_;
  QCheckBox* map_;
  QCheckBox* expanded_;
};

}  // namespace trk::office::app
