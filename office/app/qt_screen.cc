/*
 * Puts the office controllers' Screen on Qt: message and question boxes parented to the given
 * widget, and file and folder dialogs set up from a FileDialogRequest. The office's '|' filter is
 * turned into Qt's ";;" form by QtFilterOf before the file dialog is built. Both choosers return
 * nullopt when the user cancels.
 */
#include "office/app/qt_screen.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "schema/database_folder.h"

namespace trk::office::app {
namespace {
QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// Parts come in caption/pattern pairs, so only the even indices are read. For "zdb Files
// (*.zdb)|*.zdb|All Files (*.*)|*.*||" the split gives six parts; captions 0 and 2 are kept, and
// part 4 is empty, so the loop stops there. A caption with no pattern after it is dropped by the i
// + 1 bound.
QString QtFilterOf(std::string_view officeFilter) {
  const QStringList parts = ToQt(officeFilter).split('|');
  QStringList filters;
  // Each filter is a caption followed by its patterns; the caption already
  // shows the patterns, so Qt reads them from it. "*.*" means every file.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString caption = parts[i];
    caption.replace("*.*", "*");
    filters << caption;
  }
  return filters.join(";;");
}

void QtScreen::ShowMessage(std::string_view text) {
  QMessageBox::information(parent_, "TRKOffice", ToQt(text));
}

bool QtScreen::AskOkCancel(std::string_view text) {
  return QMessageBox::question(parent_, "TRKOffice", ToQt(text), QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<std::string> QtScreen::ChooseFile(const FileDialogRequest& request) {
  QFileDialog dialog(parent_, ToQt(request.title), QString(), QtFilterOf(request.filter));
  // A save dialog takes any name, new or not; an open dialog insists on an existing file only when
  // mustExist is set.
  if (request.kind == FileDialogRequest::Kind::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(ToQt(request.defaultExtension));
  if (!request.proposedPath.empty()) dialog.selectFile(ToQt(request.proposedPath));
  // A cancelled dialog and an accepted one with nothing selected both count as no choice;
  // otherwise only the first selected file is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtScreen::ChooseFolder(std::string_view title) {
  const QString folder = QFileDialog::getExistingDirectory(parent_, ToQt(title));
  // getExistingDirectory returns an empty string on cancel, and that is the only case mapped to
  // nullopt.
  if (folder.isEmpty()) return std::nullopt;
  return schema::DatabaseFolder(folder.toStdString());
}

}  // namespace trk::office::app
