/*
 * Lays out the ticket view: the preview canvas in a scroll area on the left and, on the right, one
 * group per ticket kind with its section buttons and Preview, Print and Export PDF, then Main
 * Screen. Buttons carry object names that previewButton and sectionButton look up. Every action
 * goes through the controller, and printing and exporting first preview their kind so
 * controller_.Current() is the ticket they render.
 */
#include "office/app/ticket/ticket_config_view.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "office/app/ticket/preview_canvas.h"
#include "office/app/ticket/section_list_dialog.h"
#include "office/ticket/messages.h"

namespace trk::office::app {
namespace {

using ticket::TicketKind;
namespace caption = ticket::caption;

// Any kind other than delivery and miscellaneous is named willcall; the names appear in button
// object names and proposed PDF file names.
const char* KindName(TicketKind kind) {
  switch (kind) {
    case TicketKind::Delivery:
      return "delivery";
    case TicketKind::Miscellaneous:
      return "miscellaneous";
    default:
      return "willcall";
  }
}

struct SectionButton {
  uint8_t section;
  const char* caption;
};

struct TicketGroup {
  TicketKind kind;
  const char* title;
  std::vector<SectionButton> sections;
};

}  // namespace

TicketConfigView::TicketConfigView(OfficeSession& session, Screen& screen, QWidget* parent)
    : QWidget(parent),
      session_(session),
      screen_(screen),
      controller_(session, screen),
      canvas_(new PreviewCanvas(fonts_, this)) {
  // Delivery has three sections, the other two kinds one each; each entry becomes one button.
  const TicketGroup groups[] = {
      {TicketKind::Delivery,
       caption::kDeliveryTicket,
       {{schema::kSectionHeader, caption::kHeader},
        {schema::kSectionTrailer, caption::kTrailer},
        {schema::kSectionAddendum, caption::kAddendum}}},
      {TicketKind::Miscellaneous, caption::kMiscellaneousTicket, {{schema::kSectionMiscellaneous, caption::kMiscellaneous}}},
      {TicketKind::WillCall, caption::kWillCallTicket, {{schema::kSectionWillCall, caption::kWillCall}}},
  };

  auto* buttons = new QVBoxLayout;
  for (const TicketGroup& group : groups) {
    auto* box = new QGroupBox(group.title, this);
    auto* column = new QVBoxLayout(box);
    for (const SectionButton& section : group.sections) {
      auto* button = new QPushButton(section.caption, box);
      // A section code of 3 gives section3, the same name sectionButton builds.
      button->setObjectName(QStringLiteral("section%1").arg(section.section));
      connect(button, &QPushButton::clicked, this, [this, code = section.section] { EditSection(code); });
      column->addWidget(button);
    }
    // Copied so the lambdas hold the kind itself, not a reference into groups, which ends with the
    // constructor.
    const TicketKind kind = group.kind;
    auto* preview = new QPushButton(caption::kPreview, box);
    preview->setObjectName(QStringLiteral("preview-%1").arg(KindName(kind)));
    auto* print = new QPushButton(caption::kPrint, box);
    auto* pdf = new QPushButton(caption::kExportPdf, box);
    connect(preview, &QPushButton::clicked, this, [this, kind] { Preview(kind); });
    connect(print, &QPushButton::clicked, this, [this, kind] { Print(kind); });
    connect(pdf, &QPushButton::clicked, this, [this, kind] { ExportPdf(kind); });
    column->addWidget(preview);
    column->addWidget(print);
    column->addWidget(pdf);
    buttons->addWidget(box);
  }
  auto* mainScreen = new QPushButton(caption::kMainScreen, this);
  // Signal to signal: a click re-emits mainViewRequested.
  connect(mainScreen, &QPushButton::clicked, this, &TicketConfigView::mainViewRequested);
  buttons->addStretch();
  buttons->addWidget(mainScreen);

  auto* scroll = new QScrollArea(this);
  scroll->setWidget(canvas_);
  // The canvas fills the scroll area but cannot shrink below the minimum size Show sets, so a long
  // preview scrolls.
  scroll->setWidgetResizable(true);
  scroll->setBackgroundRole(QPalette::Base);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addLayout(buttons);
}

QPushButton* TicketConfigView::previewButton(TicketKind kind) const {
  return findChild<QPushButton*>(QStringLiteral("preview-%1").arg(KindName(kind)));
}

QPushButton* TicketConfigView::sectionButton(uint8_t section) const {
  return findChild<QPushButton*>(QStringLiteral("section%1").arg(section));
}

QWidget* TicketConfigView::canvas() const { return canvas_; }

void TicketConfigView::Preview(TicketKind kind) {
  // The composer measures with the same fonts the canvas paints with.
  canvas_->Show(controller_.ShowPreview(kind, fonts_.Metrics()));
}

void TicketConfigView::EditSection(uint8_t section) {
  controller_.SelectSection(section);
  SectionListDialog dialog(session_, screen_, section, controller_.config().customFeature, this);
  // Only an accepted editor, closed with its Close button, counts as closed; the preview is
  // recomposed and shown either way, since the editor's actions may already have changed records.
  if (dialog.exec() == QDialog::Accepted) controller_.SectionEditorClosed();
  controller_.Refresh(fonts_.Metrics());
  canvas_->Show(controller_.Current());
}

void TicketConfigView::Print(TicketKind kind) {
  Preview(kind);
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  // A cancelled print dialog leaves only the refreshed preview.
  if (dialog.exec() != QDialog::Accepted) return;
  PrintPreview(printer, controller_.Current(), fonts_);
}

void TicketConfigView::ExportPdf(TicketKind kind) {
  Preview(kind);
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = caption::kPdfDialogTitle;
  request.filter = caption::kPdfFilter;
  request.defaultExtension = caption::kPdfExtension;
  // The will-call kind proposes ticket-willcall.pdf.
  request.proposedPath = std::string("ticket-") + KindName(kind) + ".pdf";
  const std::optional<std::string> path = screen_.ChooseFile(request);
  // A cancelled file dialog writes nothing.
  if (!path) return;
  if (!ExportPreviewToPdf(controller_.Current(), fonts_, QString::fromStdString(*path))) {
    screen_.ShowMessage(ticket::FormatMessage(ticket::Msg::PdfWriteFailed, {*path}));
  }
}

}  // namespace trk::office::app
