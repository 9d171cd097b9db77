// The one record editor dialog of the fourteen files: a form built from the
// record's table (schema/record_fields.h). Each row on the form becomes a
// control named after the row; groups become boxes; a pager ("Header",
// "Message") shows one of its groups at a time through a drop-down and keeps
// the lines of every group it has shown. Save hands the values to the
// editor's save and closes when it answers true; Cancel closes without a word.
#pragma once

#include <QComboBox>
#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "office/files/record_editor.h"

class QWidget;

namespace trk::office::app {

class RecordDialog final : public QDialog {
 public:
  RecordDialog(files::RecordEditor& editor, QWidget* parent);

  // The values as the controls hold them now.
  files::EditorValues CurrentValues();

 private:
  struct Control {
    QWidget* widget = nullptr;
    std::function<std::string()> read;
  };
  struct Pager {
    QComboBox* selector = nullptr;
    std::vector<std::vector<size_t>> pages;  // field rows of each page, line by line
    std::vector<QWidget*> lines;             // the shared line boxes
    int shown = 0;
  };

  QWidget* MakeControl(size_t field);
  QWidget* MakePager(const std::string& name);
  void StorePage(Pager& pager);
  void ShowPage(Pager& pager, int page);
  void UpdateEnabled();
  void Save();

  files::RecordEditor& editor_;
  files::EditorValues values_;  // the pagers' lines and the rows without a control
  std::map<size_t, Control> controls_;
  std::map<std::string, Pager> pagers_;
};

// Shows each editor as a modal RecordDialog.
class DialogEditorRunner final : public files::EditorRunner {
 public:
  explicit DialogEditorRunner(QWidget* parent) : parent_(parent) {}
  void Run(files::RecordEditor& editor) override;

 private:
  QWidget* parent_;
};

}  // namespace trk::office::app
