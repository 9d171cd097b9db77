// The tax configuration form: nine tax types and labels, the "Default Type"
// drop-down, "Defaults", "Check Taxes" with its results list, and "Main
// Screen", over TaxConfigController.
#pragma once

#include <QWidget>
#include <array>

#include "office/core/tax_config.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace trk::office::app {

class TaxConfigView final : public QWidget {
  Q_OBJECT

 public:
  TaxConfigView(OfficeSession& session, Screen& screen, QWidget* parent);

  void CheckTaxes();
  void MainScreen();

  QComboBox* structureBox() const { return structure_; }
  QComboBox* typeBox(int tax) const { return types_[tax]; }
  QLineEdit* labelEdit(int tax) const { return labels_[tax]; }
  QPushButton* defaultsButton() const { return defaults_; }
  QListWidget* results() const { return results_; }

 signals:
  void mainViewRequested();

 private:
  void Show(const TaxConfigForm& form);
  TaxConfigForm Form() const;
  void EnableTable(bool enabled);

  TaxConfigController controller_;
  std::array<QComboBox*, kEditableTaxes> types_{};
  std::array<QLineEdit*, kEditableTaxes> labels_{};
  QComboBox* structure_;
  QPushButton* defaults_;
  QListWidget* results_;
};

}  // namespace trk::office::app
