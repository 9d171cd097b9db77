#include "platform/qt/log_list.h"

#include <QRegularExpression>
#include <QScrollBar>

namespace trk::qtsupport {

QStringList RowsOfLine(const QString& line) {
  static const QRegularExpression kBreaks(QStringLiteral("[\r\n]+"));
  QStringList rows = line.split(kBreaks, Qt::SkipEmptyParts);
  if (rows.isEmpty()) rows << QString();
  return rows;
}

LogList::LogList(int maxRows, QWidget* parent) : QListWidget(parent), maxRows_(maxRows > 0 ? maxRows : 1) {
  setUniformItemSizes(true);
  // Whether the reader is at the end is decided by the reader's own scrolling;
  // a changed range (new rows, a resize) only restores what was decided.
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this](int value) { ScrollValueChanged(value); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { ScrollRangeChanged(); });
}

void LogList::AddLine(const QString& line) {
  for (const QString& row : RowsOfLine(line)) {
    while (count() >= maxRows_) delete takeItem(0);
    addItem(row);
  }
  if (followNewest_) scrollToBottom();
}

QStringList LogList::rowTexts() const {
  QStringList texts;
  for (int i = 0; i < count(); ++i) texts << item(i)->text();
  return texts;
}

void LogList::ScrollValueChanged(int value) { followNewest_ = value == verticalScrollBar()->maximum(); }

void LogList::ScrollRangeChanged() {
  if (followNewest_) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace trk::qtsupport
