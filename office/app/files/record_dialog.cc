/*
 * Builds a modal form from the editor's field layout and hands the edited values back to it. Each
 * field shown on the form gets a widget from MakeControl, together with a read closure that turns
 * the widget back into the field's stored text. Fields that belong to a pager are gathered into
 * one drop-down plus a set of shared line boxes. The sections are then packed into columns of
 * roughly thirteen weighted rows. values_ starts from the editor's initial values and holds the
 * pager lines and the fields that have no control. CurrentValues first stores each pager's shown
 * page into values_, then overlays what every control reads; UpdateEnabled and Save both work from
 * that result.
 */
#include "office/app/files/record_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trk::office::app {
namespace {

using schema::FieldKind;
using schema::FieldDefinition;

// Passes the byte count, so the whole std::string is decoded as UTF-8, including any embedded NUL.
QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A form section: a box with a title, or the plain rows between boxes.
struct Section {
  QString title;
  // A QGroupBox when the section has a title, otherwise a plain QWidget, so rows between boxes
  // carry no frame.
  QWidget* box = nullptr;
  QFormLayout* form = nullptr;
  // A weight rather than the form's true row count: a multi-line text counts 3, a bit mask 3 and a
  // pager 8. Both splitting untitled runs and breaking columns are judged by this weight.
  int rows = 0;
};

// Flags and inert fields become check boxes that show their own caption, so the form adds no
// separate label for them.
bool HasLabel(FieldKind kind) { return kind != FieldKind::kFlag && kind != FieldKind::kInert; }

// The weight at which an untitled run is split into a new section. A column takes up to this plus
// 2, so at most 15.
constexpr int kRowsPerColumn = 13;

}  // namespace

RecordDialog::RecordDialog(files::RecordEditor& editor, QWidget* parent)
    : QDialog(parent), editor_(editor), values_(editor.Initial()) {
  setWindowTitle(ToQt(editor.Title()));
  const auto& fields = editor.Layout().fields;

  std::vector<Section> sections;
  // Reuses the last section while the title matches; otherwise it opens a new one. A group that
  // reappears after another group therefore gets a second box. An untitled run splits once it
  // reaches 13: with 14 one-row plain fields, the 14th starts a new section. The returned
  // reference is used only until the next call, because push_back may move the vector's elements.
  auto section = [&](const QString& title) -> Section& {
    if (sections.empty() || sections.back().title != title || (title.isEmpty() && sections.back().rows >= kRowsPerColumn)) {
      Section fresh;
      fresh.title = title;
      fresh.box = title.isEmpty() ? new QWidget : new QGroupBox(title);
      fresh.form = new QFormLayout(fresh.box);
      if (title.isEmpty()) fresh.form->setContentsMargins(0, 0, 0, 0);
      sections.push_back(fresh);
    }
    return sections.back();
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDefinition& field = fields[i];
    // Fields the editor keeps off the form get no control; their values stay in values_ and are
    // handed back unchanged.
    if (!editor.OnForm(i)) continue;
    // A pager is built once, at its first field. MakePager collects every field of that pager
    // itself and inserts it into pagers_, so later fields of the same pager fall through to the
    // continue.
    if (!field.pager.empty()) {
      if (pagers_.count(field.pager) == 0) {
        Section& pagerSection = section(ToQt(field.pager));
        pagerSection.form->addRow(MakePager(field.pager));
        // A pager weighs 8 rows whatever the number of its lines.
        pagerSection.rows += 8;
      }
      continue;
    }
    Section& target = section(ToQt(field.group));
    QWidget* control = MakeControl(i);
    // A bit mask puts its caption on its own row above the grid of boxes.
    if (field.kind == FieldKind::kBitMask) {
      target.form->addRow(new QLabel(ToQt(field.caption)));
      target.form->addRow(control);
      target.rows += 3;
    } else if (HasLabel(field.kind)) {
      target.form->addRow(ToQt(field.caption), control);
      target.rows += field.kind == FieldKind::kMultiLineText ? 3 : 1;
    } else {
      target.form->addRow(control);
      target.rows += 1;
    }
  }

  // Places the sections in order into side-by-side columns. A new column starts when the section
  // would take the column past 15. For example, sections weighing 13 and then 3 give 16, so the
  // second one opens a new column. A section heavier than 15 still gets placed, alone at the head
  // of a new column.
  auto* columns = new QHBoxLayout;
  QVBoxLayout* column = nullptr;
  int rowsInColumn = 0;
  for (const Section& placed : sections) {
    if (column == nullptr || rowsInColumn + placed.rows > kRowsPerColumn + 2) {
      // The stretch at the foot of a finished column keeps its boxes at the top.
      if (column) column->addStretch();
      column = new QVBoxLayout;
      columns->addLayout(column);
      rowsInColumn = 0;
    }
    column->addWidget(placed.box);
    rowsInColumn += placed.rows;
  }
  if (column) column->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  if (!editor.Layout().note.empty()) {
    auto* note = new QLabel(ToQt(editor.Layout().note));
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  auto* buttons = new QDialogButtonBox;
  // Only the SysDefs editor labels its accept button "OK"; all others say "Save".
  const bool okButton = editor.View().file == schema::FileIndex::SysDefs;
  QPushButton* save = buttons->addButton(okButton ? "OK" : "Save", QDialogButtonBox::AcceptRole);
  // The object names "save" and "cancel" let callers find the buttons with findChild.
  save->setObjectName("save");
  save->setDefault(true);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("cancel");
  // Accept goes through Save rather than straight to accept, so the dialog stays open when the
  // editor's save answers false.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Save(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Runs once every control exists, so the first enabled states follow the initial values.
  UpdateEnabled();
}

// Builds the widget for one field, plus a read closure that returns the text stored for it. Line
// boxes return their text, check boxes return "1" or "0", combo boxes return the selected index in
// decimal, and bit masks return one '0' or '1' per box. The control is registered in controls_
// under the field's index. When the field has a hint, the returned widget is a row with the hint
// label beside the control. controls_ still holds the bare control, so enabling never touches the
// hint.
QWidget* RecordDialog::MakeControl(size_t index) {
  const FieldDefinition& field = editor_.Layout().fields[index];
  const std::string initial = values_.At(index);
  Control control;
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kPassword:
    case FieldKind::kUnsigned:
    case FieldKind::kDouble:
    case FieldKind::kVolume:
    case FieldKind::kPresetAmount: {
      auto* edit = new QLineEdit(ToQt(initial));
      const bool text = field.kind == FieldKind::kText || field.kind == FieldKind::kPassword;
      // Only text and password fields are capped at field.limit characters; numeric kinds are not
      // limited here.
      if (text) edit->setMaxLength(static_cast<int>(field.limit));
      if (field.kind == FieldKind::kPassword) edit->setEchoMode(QLineEdit::Password);
      control.widget = edit;
      control.read = [edit] { return edit->text().toStdString(); };
      break;
    }
    case FieldKind::kMultiLineText: {
      auto* edit = new QPlainTextEdit(ToQt(initial));
      // Keeps a multi-line box to about three or four lines so the column packing above stays
      // roughly right.
      edit->setMaximumHeight(70);
      control.widget = edit;
      control.read = [edit] { return edit->toPlainText().toStdString(); };
      break;
    }
    case FieldKind::kFlag:
    case FieldKind::kInert: {
      auto* box = new QCheckBox(ToQt(field.caption));
      // Only exactly "1" ticks the box; any other stored text shows it unticked and reads back as
      // "0".
      box->setChecked(initial == "1");
      control.widget = box;
      control.read = [box] { return std::string(box->isChecked() ? "1" : "0"); };
      break;
    }
    case FieldKind::kChoice:
    case FieldKind::kCalibrationNode:
    case FieldKind::kCalibrationNumber: {
      auto* combo = new QComboBox;
      for (const std::string& choice : field.choices) combo->addItem(ToQt(choice));
      // toInt gives 0 for text that is not a number, so such a value selects the first choice.
      const int code = QString::fromStdString(initial).toInt();
      // A code past the list, such as 7 with five choices, selects nothing (-1). The read closure
      // below then returns the original text.
      combo->setCurrentIndex(code < combo->count() ? code : -1);
      // A code outside the list shows no entry and is written back as read.
      control.read = [combo, initial] {
        return combo->currentIndex() < 0 ? initial : std::to_string(combo->currentIndex());
      };
      // A choice can change which other fields the editor enables, so every change re-runs
      // UpdateEnabled. The connection is made after the initial index is set, so construction does
      // not trigger it.
      connect(combo, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
      control.widget = combo;
      break;
    }
    case FieldKind::kBitMask: {
      auto* boxes = new QWidget;
      auto* grid = new QGridLayout(boxes);
      grid->setContentsMargins(0, 0, 0, 0);
      std::vector<QCheckBox*> ticks;
      // field.limit boxes, captioned from 1, laid out ten to a grid row: box index 12 sits at row
      // 1, column 2.
      for (uint32_t bit = 0; bit < field.limit; ++bit) {
        auto* tick = new QCheckBox(QString::number(bit + 1));
        // Box n is ticked when character n of the stored text is '1'; a shorter text leaves the
        // remaining boxes unticked.
        tick->setChecked(bit < initial.size() && initial[bit] == '1');
        grid->addWidget(tick, static_cast<int>(bit / 10), static_cast<int>(bit % 10));
        ticks.push_back(tick);
      }
      control.widget = boxes;
      // Reads back exactly one character per box. With 19 boxes and only the second ticked, the
      // result is "0100000000000000000".
      control.read = [ticks] {
        std::string bits;
        for (QCheckBox* tick : ticks) bits += tick->isChecked() ? '1' : '0';
        return bits;
      };
      break;
    }
  }
  // The field's name becomes the object name, which is how callers such as tests find the control.
  control.widget->setObjectName(ToQt(field.name));
  controls_[index] = control;
  if (field.hint.empty()) return control.widget;
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(control.widget);
  line->addWidget(new QLabel(ToQt(field.hint)));
  return row;
}

// Splits the pager's fields into pages: a new page begins whenever a field's group differs from
// the previous pager field's group. For example, fields at 4, 5, 6, 7 in groups A, A, B, B give
// pages {4,5} and {6,7}. Only the first page's fields supply the line captions, lengths and names.
// Every page is shown through those same line boxes, matched by position. The selector lists the
// pages as 1, 2, 3 and so on.
QWidget* RecordDialog::MakePager(const std::string& name) {
  const auto& fields = editor_.Layout().fields;
  // Inserting here is what the constructor's pagers_.count check sees, so each pager is built
  // once.
  Pager& pager = pagers_[name];
  std::vector<std::string> groups;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].pager != name) continue;
    if (groups.empty() || groups.back() != fields[i].group) {
      groups.push_back(fields[i].group);
      pager.pages.emplace_back();
    }
    pager.pages.back().push_back(i);
  }
  auto* box = new QWidget;
  auto* form = new QFormLayout(box);
  form->setContentsMargins(0, 0, 0, 0);
  pager.selector = new QComboBox;
  pager.selector->setObjectName(ToQt(name));
  for (size_t page = 0; page < pager.pages.size(); ++page) pager.selector->addItem(QString::number(page + 1));
  form->addRow(ToQt(name), pager.selector);
  for (const size_t field : pager.pages.front()) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(static_cast<int>(fields[field].limit));
    edit->setObjectName(ToQt(name + " " + fields[field].caption));
    form->addRow(ToQt(fields[field].caption), edit);
    pager.lines.push_back(edit);
  }
  // Page 0 is loaded before the selector is connected, so no store runs during construction.
  ShowPage(pager, 0);
  connect(pager.selector, &QComboBox::currentIndexChanged, this, [this, name](int page) {
    Pager& changed = pagers_[name];
    // The selector reports -1 when it has no current item; the lines are left as they are.
    if (page < 0) return;
    // The outgoing page is stored before the new one is shown. In the other order, the new page's
    // values would overwrite the edits just made.
    StorePage(changed);
    ShowPage(changed, page);
  });
  return box;
}

// Copies the line boxes into values_ for the fields of the page now shown. It stops at the shorter
// of the page and the line list, so fields beyond the first page's line count are never written
// from the form.
void RecordDialog::StorePage(Pager& pager) {
  const std::vector<size_t>& page = pager.pages[static_cast<size_t>(pager.shown)];
  for (size_t line = 0; line < page.size() && line < pager.lines.size(); ++line) {
    values_.SetAt(page[line], static_cast<QLineEdit*>(pager.lines[line])->text().toStdString());
  }
}

void RecordDialog::ShowPage(Pager& pager, int page) {
  // Recording the page first is what makes the next StorePage write back to this page.
  pager.shown = page;
  const std::vector<size_t>& fields = pager.pages[static_cast<size_t>(page)];
  // Only as many lines as both the page and the line list have are filled.
  for (size_t line = 0; line < fields.size() && line < pager.lines.size(); ++line) {
    static_cast<QLineEdit*>(pager.lines[line])->setText(ToQt(values_.At(fields[line])));
  }
}

// Storing the pagers changes values_ itself, while control values go only into the returned copy.
// values_ therefore keeps the pager lines and the fields without controls, as the header notes.
files::EditorValues RecordDialog::CurrentValues() {
  for (auto& [name, pager] : pagers_) StorePage(pager);
  files::EditorValues values = values_;
  for (const auto& [index, control] : controls_) values.SetAt(index, control.read());
  return values;
}

void RecordDialog::UpdateEnabled() {
  const files::EditorValues values = CurrentValues();
  // The editor decides each control's state from the whole value set; the Tax mask's boxes, for
  // instance, follow the chosen type.
  for (const auto& [index, control] : controls_) control.widget->setEnabled(editor_.Enabled(index, values));
}

void RecordDialog::Save() {
  // With no save callback the dialog simply accepts. A false answer leaves it open with the edits
  // in place.
  if (!editor_.save || editor_.save(CurrentValues())) accept();
}

void DialogEditorRunner::Run(files::RecordEditor& editor) {
  // The dialog lives on the stack and is gone when Run returns. Any saving has already happened in
  // Save, so exec's result is not used.
  RecordDialog dialog(editor, parent_);
  dialog.exec();
}

}  // namespace trk::office::app
