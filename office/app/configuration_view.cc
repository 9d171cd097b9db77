/*
 * Shows the office configuration form and relays it to OfficeConfigController. The constructor
 * builds the widgets, then fills them from the controller's Load(). Show copies an
 * OfficeConfigForm into the widgets and Form reads them back. "Main Screen" hands the edited form
 * to the controller's Store and asks for the main view only when Store succeeds. "Cancel" passes
 * the edited form to Load and shows the result.
 */
#include "office/app/configuration_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trk::office::app {

ConfigurationView::ConfigurationView(OfficeSession& session, Screen& screen, QWidget* parent)
    : QWidget(parent), controller_(session, screen) {
  source_ = new QLineEdit(this);
  destination_ = new QLineEdit(this);
  // Both path edits refuse text longer than kPathLimit, so a typed path cannot go beyond that
  // limit.
  source_->setMaxLength(static_cast<int>(kPathLimit));
  destination_->setMaxLength(static_cast<int>(kPathLimit));
  auto* browseSource = new QPushButton("Browse...", this);
  auto* browseDestination = new QPushButton("B&rowse...", this);
  taxFields_ = new QComboBox(this);
  for (const char* choice : kTaxFieldChoices) taxFields_->addItem(choice);
  append_ = new QCheckBox("&Append to TQRead text delivery file", this);
  map_ = new QCheckBox("&Map from Product to TQR calibration", this);
  expanded_ = new QCheckBox("&Expanded miscellaneous transaction information to text delivery file (TQRead)", this);
  auto* mainScreen = new QPushButton("Main Screen", this);
  auto* cancel = new QPushButton("Cancel", this);
  // As the default button, "Main Screen" is pressed when Enter is hit in the form.
  mainScreen->setDefault(true);

  auto* sourceLabel = new QLabel("&Source for text dispatch file (TQLoad):", this);
  auto* destinationLabel = new QLabel("&Destination for text delivery file (TQRead):", this);
  auto* taxLabel = new QLabel("&Tax fields for text delivery file", this);
  // Buddies let each label's & mnemonic move focus to its field, for example Alt+S to the source
  // path.
  sourceLabel->setBuddy(source_);
  destinationLabel->setBuddy(destination_);
  taxLabel->setBuddy(taxFields_);

  auto* grid = new QGridLayout;
  grid->addWidget(sourceLabel, 0, 0, 1, 2);
  grid->addWidget(source_, 1, 0);
  grid->addWidget(browseSource, 1, 1);
  grid->addWidget(destinationLabel, 2, 0, 1, 2);
  grid->addWidget(destination_, 3, 0);
  grid->addWidget(browseDestination, 3, 1);
  grid->addWidget(taxLabel, 4, 0, 1, 2);
  grid->addWidget(taxFields_, 5, 0);
  grid->addWidget(append_, 6, 0, 1, 2);
  grid->addWidget(map_, 7, 0, 1, 2);
  grid->addWidget(expanded_, 8, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(mainScreen);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->addStretch();
  setMaximumWidth(900);
  // Tab moves through the paths, their Browse buttons and the tax drop-down in the order they
  // appear on screen; the check boxes and command buttons follow in creation order.
  setTabOrder(source_, browseSource);
  setTabOrder(browseSource, destination_);
  setTabOrder(destination_, browseDestination);
  setTabOrder(browseDestination, taxFields_);

  connect(browseSource, &QPushButton::clicked, this, [this] {
    // The edit changes only when a path was chosen; a cancelled dialog leaves the typed text
    // alone.
    if (auto path = controller_.BrowseSource()) source_->setText(QString::fromStdString(*path));
    // Focus goes back to the edit whichever way the dialog ended.
    source_->setFocus();
  });
  connect(browseDestination, &QPushButton::clicked, this, [this] {
    if (auto path = controller_.BrowseDestination()) destination_->setText(QString::fromStdString(*path));
    destination_->setFocus();
  });
  connect(mainScreen, &QPushButton::clicked, this, &ConfigurationView::MainScreen);
  connect(cancel, &QPushButton::clicked, this, &ConfigurationView::Cancel);

  // This runs last because Show writes into every widget made above.
  Show(controller_.Load());
  source_->setFocus();
}

void ConfigurationView::Show(const OfficeConfigForm& form) {
  source_->setText(QString::fromStdString(form.source));
  destination_->setText(QString::fromStdString(form.destination));
  // The index follows the order in which kTaxFieldChoices was added to the drop-down.
  taxFields_->setCurrentIndex(form.taxFields);
  append_->setChecked(form.append);
  map_->setChecked(form.mapProductToCalibration);
  expanded_->setChecked(form.expandedMiscellaneous);
}

OfficeConfigForm ConfigurationView::Form() const {
  OfficeConfigForm form;
  form.source = source_->text().toStdString();
  form.destination = destination_->text().toStdString();
  form.taxFields = taxFields_->currentIndex();
  form.append = append_->isChecked();
  form.mapProductToCalibration = map_->isChecked();
  form.expandedMiscellaneous = expanded_->isChecked();
  return form;
}

void ConfigurationView::MainScreen() {
  // When Store returns false, no signal is emitted and the edits stay on screen.
  if (controller_.Store(Form())) emit mainViewRequested();
}

// The edited form goes to Load, and whatever Load returns replaces everything on screen.
void ConfigurationView::Cancel() { Show(controller_.Load(Form())); }

}  // namespace trk::office::app
