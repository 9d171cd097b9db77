/*
 * Builds the tax form over a TaxConfigController, which holds the data: Show copies a controller
 * form into the widgets and Form reads them back out. Changing the structure drop-down tells the
 * controller and turns the table on or off. "Defaults" fills the table for the structure now
 * shown. "Check Taxes" streams its lines into the results list. "Main Screen" asks for the main
 * view only after the controller has stored the form.
 */
#include "office/app/tax_config_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace trk::office::app {

TaxConfigView::TaxConfigView(OfficeSession& session, Screen& screen, QWidget* parent)
    : QWidget(parent), controller_(session, screen) {
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel("Tax Type", this), 0, 1);
  grid->addWidget(new QLabel("Label", this), 0, 2);
  // Row 0 holds the column headers, so tax n sits on grid row n + 1.
  for (int tax = 0; tax < kEditableTaxes; ++tax) {
    types_[tax] = new QComboBox(this);
    for (const char* choice : kTaxTypeChoices) types_[tax]->addItem(choice);
    labels_[tax] = new QLineEdit(this);
    labels_[tax]->setMaxLength(static_cast<int>(kTaxLabelLimit));
    // "#&1" gives each row an Alt+digit mnemonic, and the buddy sends that key to the row's type
    // drop-down.
    auto* number = new QLabel(QString("#&%1").arg(tax + 1), this);
    number->setBuddy(types_[tax]);
    grid->addWidget(number, tax + 1, 0);
    grid->addWidget(types_[tax], tax + 1, 1);
    grid->addWidget(labels_[tax], tax + 1, 2);
  }
  structure_ = new QComboBox(this);
  for (const char* choice : kTaxStructureChoices) structure_->addItem(choice);
  auto* structureLabel = new QLabel("Default T&ype", this);
  structureLabel->setBuddy(structure_);
  defaults_ = new QPushButton("&Defaults", this);
  auto* check = new QPushButton("&Check Taxes", this);
  auto* mainScreen = new QPushButton("Main Screen", this);
  results_ = new QListWidget(this);
  results_->setFrameShape(QFrame::Box);
  // The results list stays hidden until the first "Check Taxes".
  results_->hide();

  auto* structureRow = new QHBoxLayout;
  structureRow->addWidget(structureLabel);
  structureRow->addWidget(structure_);
  structureRow->addWidget(defaults_);
  structureRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(check);
  buttons->addStretch();
  buttons->addWidget(mainScreen);
  auto* form = new QVBoxLayout;
  form->addLayout(grid);
  form->addLayout(structureRow);
  form->addLayout(buttons);
  form->addStretch();
  auto* formPanel = new QWidget(this);
  formPanel->setLayout(form);
  // The form panel is held at 560 pixels wide; the results list's stretch of 1 gives it all the
  // remaining width.
  formPanel->setMaximumWidth(560);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(formPanel, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(results_, 1);

  // Runs only when the structure actually changes. Choosing kImportTaxStructures disables the
  // table and "Defaults"; every other structure enables them.
  connect(structure_, &QComboBox::currentIndexChanged, this, [this](int index) {
    controller_.ChangeStructure(index);
    EnableTable(index != schema::kImportTaxStructures);
  });
  // Defaults are taken for the structure shown in the drop-down, and the returned form is shown in
  // full, so it also sets the table's enabled state.
  connect(defaults_, &QPushButton::clicked, this, [this] { Show(controller_.ApplyDefaults(structure_->currentIndex())); });
  connect(check, &QPushButton::clicked, this, &TaxConfigView::CheckTaxes);
  connect(mainScreen, &QPushButton::clicked, this, &TaxConfigView::MainScreen);

  // The stored form is loaded once, when the view is built; the window creates a fresh view each
  // time it is shown.
  Show(controller_.Load());
  types_[0]->setFocus();
}

void TaxConfigView::Show(const TaxConfigForm& form) {
  for (int tax = 0; tax < kEditableTaxes; ++tax) {
    // Each tax type is used directly as a drop-down index, so it must follow the order of
    // kTaxTypeChoices.
    types_[tax]->setCurrentIndex(form.taxes[tax].type);
    labels_[tax]->setText(QString::fromStdString(form.taxes[tax].label));
  }
  {
    // Showing the stored structure is not a change of it.
    const QSignalBlocker quiet(structure_);
    structure_->setCurrentIndex(form.structure);
  }
  // The structure's signal is blocked above, so the lambda does not run here, and the table's
  // enabled state comes from the form itself.
  EnableTable(form.TableEnabled());
}

TaxConfigForm TaxConfigView::Form() const {
  TaxConfigForm form;
  for (int tax = 0; tax < kEditableTaxes; ++tax) {
    // Types are read back as the same indices Show wrote, so a Show followed by Form returns the
    // same types, labels and structure.
    form.taxes[tax].type = types_[tax]->currentIndex();
    form.taxes[tax].label = labels_[tax]->text().toStdString();
  }
  form.structure = structure_->currentIndex();
  return form;
}

void TaxConfigView::EnableTable(bool enabled) {
  for (int tax = 0; tax < kEditableTaxes; ++tax) {
    types_[tax]->setEnabled(enabled);
    labels_[tax]->setEnabled(enabled);
  }
  defaults_->setEnabled(enabled);
}

void TaxConfigView::CheckTaxes() {
  results_->show();
  // Clearing first leaves only the latest check in the list; the controller calls the callback
  // once for each line it reports.
  results_->clear();
  controller_.CheckTaxes([this](std::string_view line) {
    results_->addItem(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  });
}

void TaxConfigView::MainScreen() {
  // When Store returns false no signal is sent and the form stays open with its edits.
  if (controller_.Store(Form())) emit mainViewRequested();
}

}  // namespace trk::office::app
