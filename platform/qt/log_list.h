// The message list of the suite's dialog programs: a list of at most N rows,
// filled one line at a time, that follows the newest line while it is in view.
//
// Usage contract:
//  - AddLine(text) adds the line's rows at the end. A line with embedded line
//    breaks (CR LF, LF or CR) becomes one row per piece of text; the breaks
//    themselves never make blank rows. An empty line is one empty row.
//  - At most maxRows() rows are kept; the oldest go first.
//  - While the newest row is in view the list keeps it in view: after new rows
//    and after a resize. Once the reader scrolls up, the rows in view stay
//    where they are until the reader scrolls back to the end.
//  - Rows are plain text in the list's own font (the programs set "Courier New").
//  - GUI thread only.
//      LogList* log = new LogList(100, this);
//      log->AddLine("22/12/13 09:14:02: Conversion request by operator...");
#pragma once

#include <QListWidget>
#include <QStringList>

namespace trk::qtsupport {

class LogList final : public QListWidget {
 public:
  LogList(int maxRows, QWidget* parent);

  void AddLine(const QString& line);
  int maxRows() const { return maxRows_; }
  // Every row's text, oldest first.
  QStringList rowTexts() const;
  // Whether the newest row is in view (and so stays in view).
  bool followsNewest() const { return followNewest_; }

 private:
  void ScrollValueChanged(int value);
  void ScrollRangeChanged();

  int maxRows_;
  bool followNewest_ = true;
};

// The rows a line makes in the list (see AddLine).
QStringList RowsOfLine(const QString& line);

}  // namespace trk::qtsupport
