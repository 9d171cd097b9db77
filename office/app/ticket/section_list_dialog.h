// "TRK Office Ticket Configurator - Text Editor": the list of one section's
// records with New, Edit, Delete, Insert and Close. Everything it does is
// SectionListController's; this only wires the list and the buttons.
#pragma once

#include <QDialog>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/ticket/section_list.h"

class QTreeWidget;

namespace trk::office::app {

// Runs the record dialog of a section modally over a parent window.
class QtRecordDialogRunner final : public ticket::RecordDialogRunner {
 public:
  QtRecordDialogRunner(Screen& screen, QWidget* parent) : screen_(screen), parent_(parent) {}
  bool Run(ticket::RecordDialogController& dialog) override;

 private:
  Screen& screen_;
  QWidget* parent_;
};

class SectionListDialog final : public QDialog {
 public:
  SectionListDialog(OfficeSession& session, Screen& screen, uint8_t section, uint8_t customFeature,
                    QWidget* parent);

  QTreeWidget* list() const { return list_; }
  ticket::SectionListController& controller() { return controller_; }

 private:
  std::vector<int> SelectedRows() const;
  void ShowRows();

  QTreeWidget* list_;
  QtRecordDialogRunner runner_;
  ticket::SectionListController controller_;
};

}  // namespace trk::office::app
