/*
 * Connects a section's record list to SectionListController. The controller gets a
 * QtRecordDialogRunner, which runs a TicketRecordDialog modally and reports whether it was
 * accepted; runner_ is declared before controller_, so it exists when handed over. Each button
 * passes the selected row indices to the controller and then rebuilds the list from the
 * controller's rows.
 */
#include "office/app/ticket/section_list_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "office/app/ticket/record_dialog.h"
#include "office/ticket/messages.h"

namespace trk::office::app {
namespace {
namespace caption = ticket::caption;

QString ToQt(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

bool QtRecordDialogRunner::Run(ticket::RecordDialogController& dialog) {
  // The dialog lives only for this call; anything kept is in the controller.
  return TicketRecordDialog(dialog, screen_, parent_).exec() == QDialog::Accepted;
}

SectionListDialog::SectionListDialog(OfficeSession& session, Screen& screen, uint8_t section, uint8_t customFeature,
                                     QWidget* parent)
    : QDialog(parent),
      list_(new QTreeWidget(this)),
      runner_(screen, this),
      controller_(session, screen, runner_, section, customFeature) {
  setWindowTitle(caption::kEditorTitle);
  list_->setRootIsDecorated(false);
  // Several rows may be selected; all of them are passed on.
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({caption::kColumnOrder, caption::kColumnFieldId, caption::kColumnLabel,
                          caption::kColumnLabelLength, caption::kColumnLast});
  const int widths[] = {40, 50, 300, 85, 40};
  for (int column = 0; column < 5; ++column) list_->setColumnWidth(column, widths[column]);
  list_->header()->setStretchLastSection(false);

  auto* buttons = new QVBoxLayout;
  const std::pair<const char*, std::function<void()>> actions[] = {
      {caption::kNew, [this] { controller_.New(); }},
      {caption::kEdit, [this] { controller_.Edit(SelectedRows()); }},
      {caption::kDelete, [this] { controller_.Delete(SelectedRows()); }},
      {caption::kInsert, [this] { controller_.Insert(SelectedRows()); }},
  };
  for (const auto& [text, action] : actions) {
    auto* button = new QPushButton(text, this);
    // Not auto-default, so focusing a button does not make it the one Enter presses.
    button->setAutoDefault(false);
    // Rebuilt after every action, which also clears the selection.
    connect(button, &QPushButton::clicked, this, [this, action] {
      action();
      ShowRows();
    });
    buttons->addWidget(button);
  }
  buttons->addStretch();
  auto* close = new QPushButton(caption::kClose, this);
  close->setAutoDefault(false);
  // Close accepts, and the ticket view treats only an accepted editor as closed.
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(640, 360);

  // The controller loads its rows before the first ShowRows.
  controller_.Initialise();
  ShowRows();
}

std::vector<int> SectionListDialog::SelectedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    // Indices follow display order, which ShowRows keeps equal to the controller's row order.
    if (list_->topLevelItem(row)->isSelected()) rows.push_back(row);
  }
  return rows;
}

void SectionListDialog::ShowRows() {
  list_->clear();
  for (const ticket::SectionRow& row : controller_.rows()) {
    auto* item = new QTreeWidgetItem(list_);
    const std::string* columns[] = {&row.order, &row.fieldId, &row.label, &row.labelLength, &row.last};
    for (int column = 0; column < 5; ++column) item->setText(column, ToQt(*columns[column]));
  }
}

}  // namespace trk::office::app
