// The about box of the suite's Qt programs: the program's icon, one version
// line ("TRKTQRead v1.24", "TRKOffice Version v1.24"), the version texts of the
// libraries the program links, each under its caption in a read-only field, and
// one button that closes the box.
//
// Usage contract:
//  - The caller gives every text: the title, the version line, the caption and
//    value pairs (in the order shown) and the button's text. Nothing is added.
//      AboutBox box(parent, {.title = "About TRKOffice", .icon = icon,
//                            .versionLine = "TRKOffice Version v1.24",
//                            .versions = {{"PWOKV", verPWOKV}},
//                            .closeText = "OK"});
//      box.exec();
//  - The value fields are read-only but take the focus, so a version text can
//    be selected and copied; the button is the default button and has the
//    focus when the box opens, so Enter, Space and Escape close it.
//  - Widgets only: no engine call, no file. Must live on the GUI thread.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>

#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;

namespace trk::qtsupport {

struct AboutContent {
  QString title;
  QIcon icon;
  QString versionLine;
  // Caption and version text, one read-only field each.
  std::vector<std::pair<QString, QString>> versions;
  QString closeText;
};

class AboutBox final : public QDialog {
 public:
  AboutBox(QWidget* parent, const AboutContent& content);

  // The value field of the version pair at `index`, in the order given.
  QLineEdit* versionField(size_t index) const { return fields_.at(index); }
  QPushButton* closeButton() const { return close_; }

 private:
  std::vector<QLineEdit*> fields_;
  QPushButton* close_;
};

}  // namespace trk::qtsupport
