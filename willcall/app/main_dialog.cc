/*
 * Builds the main window, wires its buttons and context-menu action to MainController, and
 * implements the Screen calls through which the controller writes back into it. Convert, Clean and
 * the command-line start all go through RunCommand. It sets busy_ and disables the three command
 * buttons, runs the command to its end, then enables them again. Log lines and progress steps pump
 * the event loop through pump_, so clicks and close requests can arrive while a command runs.
 * busy_ turns those clicks away, and done() puts off any close until RunCommand finishes.
 */
#include "willcall/app/main_dialog.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "willcall/app/identity.h"
#include "willcall/app/setup_dialog.h"
#include "willcall/app/target_node_dialog.h"
#include "willcall/messages.h"

namespace trk::willcall {

// The widgets are created before controller_, following the member order of the header, so they
// already exist when the controller receives this dialog as its Screen.
MainDialog::MainDialog(SettingsStore& settings, Clock& clock, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      log_(new qtsupport::LogList(kMaxLogLines, this)),
      progress_(new QProgressBar(this)),
      convert_(new QPushButton(caption::kConvert, this)),
      setup_(new QPushButton(caption::kSetup, this)),
      clean_(new QPushButton(caption::kClean, this)),
      controller_(*this, settings, clock) {
  setWindowTitle(caption::kMainTitle);
  setWindowIcon(ProgramIcon());

  QFont listFont = font();
  listFont.setFamily(QStringLiteral("Courier New"));
  listFont.setStyleHint(QFont::TypeWriter);
  log_->setFont(listFont);
  progress_->hide();

  auto* aboutButton = new QPushButton(caption::kAboutCommand, this);
  // With auto-default off on every button, focus moving between buttons does not change the
  // default, so Enter always means Convert.
  for (QPushButton* button : {convert_, setup_, clean_, aboutButton}) button->setAutoDefault(false);
  convert_->setDefault(true);
  connect(convert_, &QPushButton::clicked, this, [this] { RunCommand([this] { controller_.Convert(); }); });
  connect(setup_, &QPushButton::clicked, this, [this] { ShowSetup(); });
  connect(clean_, &QPushButton::clicked, this, [this] { RunCommand([this] { controller_.Clean(); }); });
  connect(aboutButton, &QPushButton::clicked, this, [this] { ShowAbout(); });

  auto* about = new QAction(caption::kAboutCommand, this);
  connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(convert_);
  buttons->addWidget(setup_);
  buttons->addWidget(clean_);
  buttons->addStretch();
  buttons->addWidget(aboutButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(log_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  setTabOrder(convert_, setup_);
  setTabOrder(setup_, clean_);
  setTabOrder(clean_, aboutButton);
  setTabOrder(aboutButton, log_);
  convert_->setFocus();
  resize(640, 320);
}

template <typename Command>
void MainDialog::RunCommand(Command command) {
  // A click that reaches this point during a command, through the pumped event loop, is ignored
  // rather than nested inside the running command.
  if (busy_) return;
  busy_ = true;
  for (QPushButton* button : {convert_, setup_, clean_}) button->setEnabled(false);
  command();
  for (QPushButton* button : {convert_, setup_, clean_}) button->setEnabled(true);
  busy_ = false;
  // A close asked for while the command ran was stored by done(); busy_ is already clear here, so
  // the stored result now closes the dialog.
  if (endAfterCommand_) QDialog::done(*endAfterCommand_);
}

void MainDialog::StartWithNode(const QString& nodeName) {
  bool closes = false;
  RunCommand([&] { closes = controller_.StartWithNode(nodeName.toStdString()); });
  // Only a start the controller calls successful closes the window; accept() passes through
  // done(), which closes at once because busy_ is clear again.
  if (closes) accept();
}

void MainDialog::done(int result) {
  if (busy_) {
    endAfterCommand_ = result;
    return;
  }
  QDialog::done(result);
}

void MainDialog::AddLogLine(const std::string& line) {
  log_->AddLine(QString::fromStdString(line));
  pump_.Pump();
}

void MainDialog::ShowProgress(uint32_t maximum) {
  // A range of 0..0 would show a busy bar instead of an empty one.
  progress_->setRange(0, static_cast<int>(std::max<uint32_t>(maximum, 1)));
  progress_->setValue(0);
  progress_->show();
  pump_.Pump();
}

void MainDialog::StepProgress() {
  progress_->setValue(progress_->value() + 1);
  pump_.Pump();
}

void MainDialog::HideProgress() { progress_->hide(); }

void MainDialog::ShowMessage(const std::string& text) {
  QMessageBox::information(this, caption::kMainTitle, QString::fromStdString(text));
}

// Returns no node when the node dialog is cancelled; otherwise it returns the node chosen there.
std::optional<schema::NodeRecord> MainDialog::ChooseTargetNode(uint16_t nodeListHandle) {
  TargetNodeDialog dialog(nodeListHandle, this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.node();
}

void MainDialog::ShowSetup() { SetupDialog(settings_, this).exec(); }

// Without a loop of its own, so that a conversion goes on while the box is open.
void MainDialog::ShowAbout() {
  // Nothing else keeps this pointer, so the box deletes itself when it is closed.
  auto* box = new qtsupport::AboutBox(this, AboutTRKWillCall());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace trk::willcall
