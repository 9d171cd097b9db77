// A section's record dialog ("Header Record Text", ...): the field type, the
// order, the pad length, the last-on-line box and the label. The values live
// in RecordDialogController; "Save" closes only when its check passes.
#pragma once

#include <QDialog>

#include "office/core/screen.h"
#include "office/ticket/record_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace trk::office::app {

class TicketRecordDialog final : public QDialog {
 public:
  TicketRecordDialog(ticket::RecordDialogController& controller, Screen& screen, QWidget* parent);

  QComboBox* fieldType() const { return fieldType_; }
  QLineEdit* orderNumber() const { return order_; }
  QLineEdit* padLength() const { return padLength_; }
  QLineEdit* label() const { return label_; }
  QCheckBox* lastOnLine() const { return last_; }
  // Takes what was typed into the controller and closes when it is acceptable.
  void Save();

 private:
  void ShowField();

  ticket::RecordDialogController& controller_;
  Screen& screen_;
  QComboBox* fieldType_;
  QLineEdit* order_;
  QLineEdit* padLength_;
  QLineEdit* label_;
  QCheckBox* last_;
  QLabel* maximumLabel_;
  QLabel* fieldId_;
};

}  // namespace trk::office::app
