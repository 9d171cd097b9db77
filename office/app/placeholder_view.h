// A stand-in for the file management view until it is wired in: the file the
// view would show, and "Main Screen".
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "office/core/screen.h"
#include "office/core/session.h"

namespace trk::office::app {

class PlaceholderView : public QWidget {
  Q_OBJECT
 public:
  PlaceholderView(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text, this));
    auto* back = new QPushButton("Main Screen", this);
    layout->addWidget(back);
    layout->addStretch();
    connect(back, &QPushButton::clicked, this, &PlaceholderView::mainViewRequested);
  }
 signals:
  void mainViewRequested();
};

class FileMgmtView final : public PlaceholderView {
 public:
  FileMgmtView(OfficeSession& session, Screen&, QWidget* parent)
      : PlaceholderView(QString::fromStdString(session.DatabaseFolder()) +
                            schema::FileNameOf(session.CurrentFile()),
                        parent) {}
};

}  // namespace trk::office::app
