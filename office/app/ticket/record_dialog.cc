/*
 * Mirrors a RecordDialogController in a form: the constructor copies its values into the widgets,
 * a chosen field type reaches the controller at once and refreshes the label and the two read-only
 * fields, and Save writes the typed text back, accepting only when Check finds no problem and
 * otherwise showing it through Screen.
 */
#include "office/app/ticket/record_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "office/ticket/messages.h"

namespace trk::office::app {
namespace {
namespace caption = ticket::caption;

// Passes the length explicitly, so the view need not end in a null character.
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

TicketRecordDialog::TicketRecordDialog(ticket::RecordDialogController& controller, Screen& screen, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      screen_(screen),
      fieldType_(new QComboBox(this)),
      order_(new QLineEdit(this)),
      padLength_(new QLineEdit(this)),
      label_(new QLineEdit(this)),
      last_(new QCheckBox(caption::kLastOnLine, this)),
      maximumLabel_(new QLabel(this)),
      fieldId_(new QLabel(this)) {
  setWindowTitle(ToQt(ticket::RecordDialogCaption(controller.section())));
  for (const ticket::FieldType& type : controller.fieldTypes()) fieldType_->addItem(ToQt(type.text));
  // A selection of -1 leaves no type chosen, as the tests expect for a new record.
  fieldType_->setCurrentIndex(controller.selection());
  // Digits only, and empty is allowed; ranges such as the pad length's are checked in Save, not
  // while typing.
  const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  order_->setValidator(digits);
  padLength_->setValidator(digits);
  order_->setText(ToQt(controller.orderText()));
  padLength_->setText(ToQt(controller.padLengthText()));
  label_->setMaxLength(ticket::kMaximumPadLength);
  label_->setText(ToQt(controller.label()));
  last_->setChecked(controller.lastOnLine());
  ShowField();

  // activated fires only on a user's choice, so the setCurrentIndex above does not reach
  // ChooseFieldType; a typed label is replaced by the new type's label.
  connect(fieldType_, &QComboBox::activated, this, [this](int index) {
    controller_.ChooseFieldType(index);
    label_->setText(ToQt(controller_.label()));
    ShowField();
  });

  auto* form = new QFormLayout;
  form->addRow(caption::kFieldType, fieldType_);
  form->addRow(caption::kOrderNumber, order_);
  form->addRow(caption::kMaximumLabelLength, maximumLabel_);
  form->addRow(caption::kFieldId, fieldId_);
  form->addRow(controller.section() == schema::kSectionWillCall ? caption::kPadLengthWillCall : caption::kPadLength,
               padLength_);
  form->addRow(QString(), last_);
  form->addRow(caption::kLabel, label_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(caption::kSave, QDialogButtonBox::AcceptRole);
  buttons->addButton(caption::kCancel, QDialogButtonBox::RejectRole);
  // Routed to Save, not accept, so a failed check keeps the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &TicketRecordDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

void TicketRecordDialog::ShowField() {
  maximumLabel_->setText(ToQt(controller_.maximumLabelText()));
  fieldId_->setText(ToQt(controller_.fieldIdText()));
}

void TicketRecordDialog::Save() {
  // All four values go in before Check sees them; in the tests a pad length of 36 is refused with
  // a message and 12 is accepted.
  controller_.SetOrderText(order_->text().toStdString());
  controller_.SetPadLengthText(padLength_->text().toStdString());
  controller_.SetLastOnLine(last_->isChecked());
  controller_.SetLabel(label_->text().toStdString());
  if (const std::optional<std::string> problem = controller_.Check()) {
    screen_.ShowMessage(*problem);
    return;
  }
  accept();
}

}  // namespace trk::office::app
