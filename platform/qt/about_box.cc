/*
 * Builds the dialog from the caller's AboutContent. A header row holds the icon and the version
 * line, then a form holds one read-only field per caption and value pair, and a single accepting
 * button closes the box. Fields are stored in the order given, so versionField(i) matches pair i.
 */
#include "platform/qt/about_box.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trk::qtsupport {
namespace {

constexpr int kIconSize = 32;
constexpr int kMinimumWidth = 300;

}  // namespace

AboutBox::AboutBox(QWidget* parent, const AboutContent& content) : QDialog(parent) {
  setWindowTitle(content.title);
  if (!content.icon.isNull()) setWindowIcon(content.icon);

  auto* icon = new QLabel(this);
  icon->setPixmap(content.icon.pixmap(kIconSize, kIconSize));
  auto* header = new QHBoxLayout;
  header->addWidget(icon);
  // Stretch factor 1 gives the version line all spare width, keeping the icon at its pixmap size.
  header->addWidget(new QLabel(content.versionLine, this), 1);

  auto* versions = new QFormLayout;
  for (const auto& [caption, value] : content.versions) {
    auto* field = new QLineEdit(value, this);
    field->setReadOnly(true);
    versions->addRow(caption, field);
    fields_.push_back(field);
  }

  auto* buttons = new QDialogButtonBox(this);
  close_ = buttons->addButton(content.closeText, QDialogButtonBox::AcceptRole);
  close_->setDefault(true);
  // The button has AcceptRole, so clicking it emits accepted, which closes the dialog through
  // accept().
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addLayout(versions);
  layout->addWidget(buttons);
  setMinimumWidth(kMinimumWidth);
  // Focus is set after the fields are created, so the button, not the first field, has the focus
  // when the box opens.
  close_->setFocus();
}

}  // namespace trk::qtsupport
