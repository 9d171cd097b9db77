#include "tqread/app/main_dialog.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "tqread/app/identity.h"
#include "tqread/app/request_channel.h"

namespace trk::tqread::app {

MainDialog::MainDialog(CommandLine commandLine, Clock& clock, QDBusConnection bus, TrayAvailableFn trayAvailable,
                       QWidget* parent)
    : QDialog(parent),
      log_(new qtsupport::LogList(kMaxLogLines, this)),
      progress_(new QProgressBar(this)),
      convert_(new QPushButton(text::kConvert, this)),
      about_(new QPushButton(text::kAboutCommand, this)),
      tray_(new QSystemTrayIcon(this)),
      requests_(new RequestChannel(std::move(bus), [this](int32_t trigger) { ConversionRequested(trigger); }, this)),
      trayAvailable_(std::move(trayAvailable)),
      controller_(*this, clock, std::move(commandLine)) {
  setWindowTitle(text::kMainTitle);
  setWindowIcon(ProgramIcon());
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);

  QFont listFont = font();
  listFont.setFamily(QStringLiteral("Courier New"));
  listFont.setStyleHint(QFont::TypeWriter);
  log_->setFont(listFont);

  // The bar keeps its place while hidden: a run repaints it without a new layout.
  QSizePolicy keepPlace = progress_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  progress_->setSizePolicy(keepPlace);
  progress_->hide();

  convert_->setDefault(true);
  about_->setAutoDefault(false);
  connect(convert_, &QPushButton::clicked, this, [this] { controller_.ConvertPressed(); });
  connect(about_, &QPushButton::clicked, this, [this] { ShowAbout(); });

  auto* about = new QAction(text::kAboutCommand, this);
  connect(about, &QAction::triggered, this, [this] { ShowAbout(); });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  tray_->setIcon(ProgramIcon());
  tray_->setToolTip(text::kTrayTip);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    TrayActivated(reason);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(about_);
  buttons->addStretch();
  buttons->addWidget(convert_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(log_);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  setTabOrder(convert_, about_);
  setTabOrder(about_, log_);
  convert_->setFocus();
  resize(640, 320);
}

void MainDialog::AddLogLine(const std::string& line) {
  log_->AddLine(QString::fromStdString(line));
  pump_.Pump();
}

void MainDialog::ShowProgress(uint32_t position, uint32_t range) {
  progress_->setRange(0, static_cast<int>(range));
  progress_->setValue(static_cast<int>(position));
  progress_->show();
  pump_.Pump();
}

void MainDialog::HideProgress() { progress_->hide(); }

void MainDialog::SendConversionRequest(int32_t trigger) { requests_->Send(trigger); }

// A request that arrives during a run (from the bus, "&Convert" or the
// program's own start) is handled by the loop below once the run has ended.
void MainDialog::ConversionRequested(int32_t trigger) {
  pendingRequests_.push_back(trigger);
  if (!running_) RunPendingRequests();
}

void MainDialog::RunPendingRequests() {
  while (!pendingRequests_.empty()) {
    const int32_t trigger = pendingRequests_.front();
    pendingRequests_.pop_front();
    running_ = true;
    const std::optional<int> status = controller_.ConversionRequested(trigger);
    running_ = false;
    if (status) {
      exitStatus_ = *status;
      endAfterRun_ = QDialog::Accepted;
    }
    if (endAfterRun_) {
      pendingRequests_.clear();
      tray_->hide();
      QDialog::done(*endAfterRun_);
      return;
    }
  }
}

void MainDialog::done(int result) {
  if (running_) {
    endAfterRun_ = result;
    return;
  }
  QDialog::done(result);
}

// Without a loop of its own, so that a run goes on while the box is open.
void MainDialog::ShowAbout() {
  auto* box = new qtsupport::AboutBox(this, AboutTRKTQRead());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void MainDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable_()) {
    // Hidden from the event loop, once the state change has run its course.
    QTimer::singleShot(0, this, [this] { HideInTray(); });
  }
}

void MainDialog::HideInTray() {
  if (!isMinimized()) return;
  tray_->show();
  hide();
}

// The icon is removed from the event loop: the activation arrives from inside
// the icon's own mouse handling, and removing the icon there destroys the
// object that is still handling the click.
void MainDialog::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::DoubleClick && reason != QSystemTrayIcon::Context) return;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  QTimer::singleShot(0, tray_, &QSystemTrayIcon::hide);
}

}  // namespace trk::tqread::app
