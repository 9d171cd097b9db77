/*
 * Builds the file management screen and sends every button press to files::FileManager. Commands
 * run through Do, which then calls Refresh. Refresh syncs the file buttons with the controller on
 * every call, but resizes the list's columns only when the controller's Revision has moved.
 * FileListModel reads the controller's list content directly, and the controller's list observer
 * brackets each change of that content with a model reset.
 */
#include "office/app/files/file_mgmt_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace trk::office::app {

FileMgmtView::FileMgmtView(trk::office::OfficeSession& session, trk::office::Screen& screen, QWidget* parent)
    : QWidget(parent), editors_(this), manager_(session, screen, editors_) {
  auto* fileColumn = new QVBoxLayout;
  fileColumn->addWidget(new QLabel("Edit Files"));
  for (const schema::FileIndex file : schema::EditedFiles()) {
    auto* button = new QPushButton(QString::fromStdString(files::ViewOf(file)->button));
    // Each button's object name is its caption, so it can be found by that caption.
    button->setObjectName(button->text());
    connect(button, &QPushButton::clicked, this, [this, file] { Do([this, file] { manager_.SelectFile(file); }); });
    fileButtons_[file] = button;
    fileColumn->addWidget(button);
  }
  fileColumn->addStretch();

  model_ = new FileListModel(manager_.List(), this);
  // The model must exist before this line, because the observer callbacks use model_.
  manager_.SetListObserver([this] { model_->BeginReload(); }, [this] { model_->EndReload(); });
  list_ = new QTableView;
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
  list_->setWordWrap(false);
  connect(list_, &QTableView::doubleClicked, this,
          [this] { Do([this] { manager_.EditRecord(SelectedRows()); }); });

  auto* commands = new QHBoxLayout;
  const std::pair<const char*, std::function<void()>> buttons[] = {
      {"Main Screen",
       [this] {
         manager_.Leave();
         emit mainViewRequested();
       }},
      {"New", [this] { Do([this] { manager_.NewRecord(); }); }},
      {"Edit", [this] { Do([this] { manager_.EditRecord(SelectedRows()); }); }},
      {"Delete", [this] { Do([this] { manager_.DeleteRecords(SelectedRows()); }); }},
  };
  for (const auto& [caption, action] : buttons) {
    auto* button = new QPushButton(caption);
    button->setObjectName(caption);
    connect(button, &QPushButton::clicked, this, action);
    commands->addWidget(button);
  }
  commands->addStretch();

  auto* top = new QHBoxLayout;
  top->addLayout(fileColumn);
  top->addWidget(list_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(commands);

  // The list is filled before Refresh, so that the first Refresh sizes the columns to that
  // content.
  manager_.StartList();
  Refresh();
  // Config and SysDefs open into their editor once the view is on the screen.
  // A command run before then has already moved on from the start file.
  QTimer::singleShot(0, this, [this] {
    // The zero timer fires only once the event loop runs. Any command that ran through Do before
    // then cleared the flag, so the start editor is skipped.
    if (startEditorPending_) Do([this] { manager_.OpenSingleEditorIfReadable(); });
  });
}

// The list and its model read the controller's list: they go before it does.
FileMgmtView::~FileMgmtView() {
  // Qt deletes child widgets in ~QWidget, and that runs after members such as manager_ are
  // destroyed. Deleting these two here stops them from reading a list that is already gone.
  delete list_;
  delete model_;
}

std::vector<size_t> FileMgmtView::SelectedRows() const {
  std::vector<size_t> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(static_cast<size_t>(index.row()));
  return rows;
}

template <typename Command>
void FileMgmtView::Do(Command command) {
  // Clearing the flag first means the deferred start editor can never run after a command the user
  // has already issued.
  startEditorPending_ = false;
  command();
  Refresh();
}

void FileMgmtView::Refresh() {
  for (const auto& [file, button] : fileButtons_) {
    button->setVisible(manager_.ButtonVisible(file));
    button->setEnabled(manager_.ButtonEnabled(file));
  }
  // Unless the revision changed, column widths are left alone, so widths the user dragged survive
  // commands that did not change the content.
  if (manager_.Revision() == shownRevision_) return;
  shownRevision_ = manager_.Revision();
  for (int column = 0; column < model_->columnCount(); ++column) {
    list_->horizontalHeader()->resizeSection(column, model_->ColumnWidth(column));
  }
}

}  // namespace trk::office::app
