/*
 * Builds the main screen and serves as the display that MainViewController reports through.
 * Conversion messages arrive in AddLine and progress arrives in ShowProgress, SetProgress and
 * HideProgress. Most of these pump events so the window repaints while a conversion runs on the
 * interface thread. File buttons emit fileRequested for the window to switch views. Run brackets
 * each conversion with runningChanged, so the window can disable its commands for the duration.
 */
#include "office/app/main_view.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace trk::office::app {
namespace {
// Buttons fill two columns row by row: the seventh button (position 6) goes to row 3, column 0.
constexpr int kFileButtonColumns = 2;
}  // namespace

MainView::MainView(OfficeSession& session, Screen& screen, QWidget* parent)
    : QWidget(parent), controller_(session, screen, *this) {
  list_ = new QListWidget(this);
  list_->setUniformItemSizes(true);
  progressCaption_ = new QLabel("Records Processed:", this);
  progress_ = new QProgressBar(this);
  // Both stay hidden until a conversion calls ShowProgress.
  progressCaption_->hide();
  progress_->hide();

  auto* generation = new QGroupBox("File Generation", this);
  auto* tqload = new QPushButton("TQLoad", generation);
  auto* tqread = new QPushButton("TQRead", generation);
  auto* generationLayout = new QVBoxLayout(generation);
  generationLayout->addWidget(tqload);
  generationLayout->addWidget(tqread);
  connect(tqload, &QPushButton::clicked, this, &MainView::RunTQLoad);
  connect(tqread, &QPushButton::clicked, this, &MainView::RunTQRead);

  auto* files = new QGroupBox("Edit Files", this);
  auto* filesLayout = new QGridLayout(files);
  int position = 0;
  for (const schema::FileIndex index : kFileButtons) {
    auto* button = new QPushButton(QString::fromStdString(FileButtonCaption(index)), files);
    filesLayout->addWidget(button, position / kFileButtonColumns, position % kFileButtonColumns);
    ++position;
    fileButtons_.emplace_back(index, button);
    connect(button, &QPushButton::clicked, this, [this, index] { emit fileRequested(index); });
  }

  buttons_ = new QWidget(this);
  auto* side = new QVBoxLayout(buttons_);
  side->setContentsMargins(0, 0, 0, 0);
  side->addWidget(generation);
  side->addWidget(files);
  side->addStretch();
  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(progressCaption_);
  progressRow->addWidget(progress_, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(list_, 1);
  left->addLayout(progressRow);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addWidget(buttons_);

  // Runs after all widgets exist, since the controller reports through this view.
  controller_.InitialUpdate();
  // The controller decides which file buttons are visible, once its initial update is done.
  for (const auto& [index, button] : fileButtons_) button->setVisible(controller_.IsFileButtonVisible(index));
  tqload->setFocus();
}

// A linear search over the buttons; returns nullptr for a file that has no button.
QPushButton* MainView::fileButton(schema::FileIndex index) const {
  for (const auto& [candidate, button] : fileButtons_) {
    if (candidate == index) return button;
  }
  return nullptr;
}

void MainView::RunTQLoad() { Run(&MainViewController::RunTQLoad); }

void MainView::RunTQRead() { Run(&MainViewController::RunTQRead); }

// The conversions run on the interface thread, as the office always ran them;
// the pump lets the window repaint and answer between records. Meanwhile the
// buttons and the frame's commands are off, so one conversion runs at a time
// and the view stays until it ends.
void MainView::Run(bool (MainViewController::*command)()) {
  // Pumping lets clicks through during a run, so a second request while one is running is dropped.
  if (controller_.Running()) return;
  buttons_->setEnabled(false);
  emit runningChanged(true);
  (controller_.*command)();
  emit runningChanged(false);
  buttons_->setEnabled(true);
}

void MainView::AddLine(std::string_view text) {
  list_->addItem(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  list_->scrollToBottom();
  pump_.Pump();
}

void MainView::ShowProgress(uint32_t range) {
  // QProgressBar takes int, so the range is capped: 3,000,000,000 becomes 2147483647.
  progress_->setRange(0, static_cast<int>(std::min<uint32_t>(range, INT32_MAX)));
  progress_->setValue(0);
  progressCaption_->show();
  progress_->show();
  pump_.Pump();
}

void MainView::SetProgress(uint32_t position) {
  // Capped the same way as the range.
  progress_->setValue(static_cast<int>(std::min<uint32_t>(position, INT32_MAX)));
  pump_.Pump();
}

void MainView::HideProgress() {
  progressCaption_->hide();
  progress_->hide();
  // No pump here; update only schedules a repaint.
  update();
}

// Prints the list's lines as one plain-text document in the list's own font.
void MainView::PrintList(QPrinter* printer) const {
  QStringList lines;
  for (int row = 0; row < list_->count(); ++row) lines << list_->item(row)->text();
  QTextDocument document;
  document.setDefaultFont(list_->font());
  document.setPlainText(lines.join('\n'));
  document.print(printer);
}

}  // namespace trk::office::app
