// The ticket layout view of TRKOffice: the five section buttons, a preview,
// "Print..." and "Export to PDF..." for each of the three ticket kinds, and
// "Main Screen". Everything it decides is TicketViewController's; this only
// wires the buttons and paints the composed preview.
//
// Contract: the shell creates a new view each time it is shown; the
// constructor is the view's initial update (the session moves to the
// program's own folder). mainViewRequested asks the shell for the main view.
#pragma once

#include <QWidget>

#include "office/app/ticket/preview_painter.h"
#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/ticket/ticket_view.h"

class QPushButton;

namespace trk::office::app {

class PreviewCanvas;

class TicketConfigView final : public QWidget {
  Q_OBJECT

 public:
  TicketConfigView(trk::office::OfficeSession& session, trk::office::Screen& screen, QWidget* parent);

  const ticket::TicketViewController& controller() const { return controller_; }
  const PreviewFonts& fonts() const { return fonts_; }
  // The buttons by caption and ticket kind, for the screenshots and tests.
  QPushButton* previewButton(ticket::TicketKind kind) const;
  QPushButton* sectionButton(uint8_t section) const;
  QWidget* canvas() const;

 signals:
  void mainViewRequested();

 private:
  void Preview(ticket::TicketKind kind);
  void EditSection(uint8_t section);
  void Print(ticket::TicketKind kind);
  void ExportPdf(ticket::TicketKind kind);

  OfficeSession& session_;
  Screen& screen_;
  PreviewFonts fonts_;
  ticket::TicketViewController controller_;
  PreviewCanvas* canvas_;
};

}  // namespace trk::office::app
