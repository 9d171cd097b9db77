/*
 * Builds the setup window around a SetupController, which holds the two paths. The fields are
 * read-only and show only what ShowPaths copies from the controller, so each change runs from a
 * Browse button to the controller and back through ShowPaths. OK asks the controller to accept,
 * shows each problem it returns in a warning box of its own, then closes the dialog as accepted.
 */
#include "willcall/app/setup_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "willcall/messages.h"

namespace trk::willcall {

SetupDialog::SetupDialog(SettingsStore& settings, QWidget* parent)
    : QDialog(parent),
      controller_(settings),
      source_(new QLineEdit(this)),
      dataDepot_(new QLineEdit(this)),
      browseSource_(new QPushButton(caption::kBrowse, this)),
      browseDataDepot_(new QPushButton(caption::kBrowse, this)) {
  setWindowTitle(caption::kSetupTitle);
  source_->setReadOnly(true);
  dataDepot_->setReadOnly(true);
  source_->setMinimumWidth(360);
  connect(browseSource_, &QPushButton::clicked, this, [this] { BrowseSource(); });
  connect(browseDataDepot_, &QPushButton::clicked, this, [this] { BrowseDataDepot(); });

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(caption::kOk, QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(caption::kCancel, QDialogButtonBox::RejectRole);
  ok_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* sourceLabel = new QLabel(caption::kSourcePath, this);
  auto* dataDepotLabel = new QLabel(caption::kDataDepotPath, this);
  // The buddies are the Browse buttons, not the read-only fields, so a label's mnemonic goes to
  // the control that can change its path.
  sourceLabel->setBuddy(browseSource_);
  dataDepotLabel->setBuddy(browseDataDepot_);

  auto* layout = new QGridLayout(this);
  layout->addWidget(sourceLabel, 0, 0, 1, 2);
  layout->addWidget(source_, 1, 0);
  layout->addWidget(browseSource_, 1, 1);
  layout->addWidget(dataDepotLabel, 2, 0, 1, 2);
  layout->addWidget(dataDepot_, 3, 0);
  layout->addWidget(browseDataDepot_, 3, 1);
  layout->addWidget(buttons, 4, 0, 1, 2);

  setTabOrder(source_, browseSource_);
  setTabOrder(browseSource_, dataDepot_);
  setTabOrder(dataDepot_, browseDataDepot_);
  setTabOrder(browseDataDepot_, ok_);
  setTabOrder(ok_, cancel_);
  browseSource_->setFocus();
  ShowPaths();
}

void SetupDialog::BrowseSource() {
  // The file dialog opens at the path shown now.
  const QString chosen = QFileDialog::getOpenFileName(this, caption::kBrowseSourceTitle, source_->text());
  // A cancelled chooser returns an empty name, so the stored path and the fields stay as they
  // were.
  if (chosen.isEmpty()) return;
  controller_.SourceFileChosen(chosen.toStdString());
  ShowPaths();
  ok_->setFocus();
}

void SetupDialog::BrowseDataDepot() {
  const QString chosen = QFileDialog::getExistingDirectory(this, caption::kBrowseDataDepotTitle, dataDepot_->text());
  if (chosen.isEmpty()) return;
  // The controller turns the chosen folder into its stored form, and ShowPaths then displays that
  // form, not the raw choice.
  controller_.DataDepotFolderChosen(chosen.toStdString());
  ShowPaths();
  ok_->setFocus();
}

void SetupDialog::Accept() {
  for (const std::string& problem : controller_.Accept()) {
    QMessageBox::warning(this, caption::kSetupTitle, QString::fromStdString(problem));
  }
  // The dialog is accepted even after warnings, so one click on OK always closes it.
  accept();
}

void SetupDialog::ShowPaths() {
  source_->setText(QString::fromStdString(controller_.sourcePath()));
  dataDepot_->setText(QString::fromStdString(controller_.dataDepotFolder()));
}

}  // namespace trk::willcall
