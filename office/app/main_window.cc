/*
 * Hosts the menus, the tool bar and a single central view that is replaced on each switch. Every
 * row of kActions becomes a QAction that routes through Trigger. The shell decides which view a
 * command leads to and which commands are enabled. SwitchTo swaps the central widget and then
 * refreshes the actions' states. While MainView reports a conversion running, Trigger, the
 * recent-file entries and closing the window are all refused. The recent file list is read from
 * QSettings at start and written back after each open.
 */
#include "office/app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>

#include "office/app/configuration_view.h"
#include "office/app/files/file_mgmt_view.h"
#include "office/app/identity.h"
#include "office/app/main_view.h"
#include "office/app/tax_config_view.h"
#include "office/app/ticket/ticket_config_view.h"

namespace trk::office::app {
namespace {

// One row of kActions: the command, its menu text with & mnemonic, and its shortcut (empty for
// none).
struct ActionRow {
  Command command;
  const char* text;
  QKeySequence shortcut;
  const char* prompt;  // the status bar's prompt
};

// The commands of the menus, with their shortcut keys and prompts.
const ActionRow kActions[] = {
    {Command::New, "&New", QKeySequence(Qt::CTRL | Qt::Key_N), "Create a new document"},
    {Command::Open, "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O), "Open an existing document"},
    {Command::TQLoad, "TQ&Load", QKeySequence(Qt::CTRL | Qt::Key_L), "Create TRK database files"},
    {Command::TQRead, "TQ&Read", QKeySequence(Qt::CTRL | Qt::Key_R), "Read completed transactions"},
    {Command::CopyToUsb, "Copy Files &To USB ", QKeySequence(), "Copy OKV database files to the USB memory device"},
    {Command::CopyFromUsb, "Copy Files From USB ", QKeySequence(), "Copy TRN transaction files from the USB memory device"},
    {Command::Print, "&Print...", QKeySequence(Qt::CTRL | Qt::Key_P), "Print the active document"},
    {Command::PrintPreview, "Print Pre&view", QKeySequence(), "Display full pages"},
    {Command::PrintSetup, "P&rint Setup...", QKeySequence(), "Change the printer and printing options"},
    {Command::Exit, "E&xit", QKeySequence(), "Quit the application"},
    {Command::ConfigureGeneral, "&General", QKeySequence(Qt::CTRL | Qt::Key_G), "Change general configuration settings"},
    {Command::ConfigureTicket, "&Ticket", QKeySequence(Qt::CTRL | Qt::Key_T), "Change the ticket layout and labels"},
    {Command::ConfigureTaxes, "Taxes", QKeySequence(), "Change the tax rates and labels"},
    {Command::ConfigureMain, "&Main", QKeySequence(Qt::CTRL | Qt::Key_M), "Return to the main screen"},
    {Command::HelpTopics, "&Help Topics", QKeySequence(Qt::Key_F1), "List Help topics"},
    {Command::About, "&About TRKOffice...", QKeySequence(), "Display program information, version number and copyright"},
};

// The QSettings group holding keys File1 up to File kSize.
constexpr const char* kRecentGroup = "Recent File List";
constexpr const char* kHelpText =
    "TRKOffice runs the day's conversions from its main screen (TQLoad, Ctrl+L; TQRead, Ctrl+R), edits the data "
    "files with the buttons under \"Edit Files\" or File > Open (Ctrl+O), and sets the office options (Ctrl+G), "
    "the taxes and the ticket layout (Ctrl+T) from the Configure menu. Ctrl+M returns to the main screen.";

}  // namespace

MainWindow::MainWindow(OfficeSession& session, QWidget* parent)
    : QMainWindow(parent), session_(session), screen_(this), shell_(session, screen_), usb_(session, screen_) {
  setWindowTitle("TRKOffice");
  setWindowIcon(ProgramIcon());
  CreateActions();
  CreateMenus();
  CreateToolBar();
  statusBar()->showMessage("Ready");
  LoadRecentFiles();
  SwitchTo(View::Main);
}

void MainWindow::CreateActions() {
  // Only these commands get icons; the rest are text-only in the menus.
  const std::map<Command, QStyle::StandardPixmap> icons = {
      {Command::Print, QStyle::SP_FileIcon},                {Command::About, QStyle::SP_MessageBoxInformation},
      {Command::ConfigureTicket, QStyle::SP_FileDialogDetailedView}, {Command::ConfigureTaxes, QStyle::SP_FileDialogListView},
      {Command::ConfigureGeneral, QStyle::SP_FileDialogInfoView},   {Command::CopyToUsb, QStyle::SP_ArrowRight},
      {Command::CopyFromUsb, QStyle::SP_ArrowLeft},
  };
  for (const ActionRow& row : kActions) {
    auto* action = new QAction(row.text, this);
    action->setShortcut(row.shortcut);
    action->setStatusTip(row.prompt);
    // The tool tip drops the mnemonic and the trailing space: "Copy Files &To USB " becomes "Copy
    // Files To USB".
    action->setToolTip(QString(row.text).remove('&').trimmed());
    if (const auto icon = icons.find(row.command); icon != icons.end()) {
      // The desktop's own printer icon where it has one.
      const QIcon fallback = style()->standardIcon(icon->second);
      action->setIcon(row.command == Command::Print ? QIcon::fromTheme("document-print", fallback) : fallback);
    }
    const Command command = row.command;
    connect(action, &QAction::triggered, this, [this, command] { Trigger(command); });
    actions_[command] = action;
  }
  // Export to PDF is outside kActions and actions_; UpdateCommandStates enables it together with
  // Print.
  exportPdf_ = new QAction("Export to P&DF...", this);
  exportPdf_->setStatusTip("Save the main screen's list as a PDF file");
  connect(exportPdf_, &QAction::triggered, this, &MainWindow::ExportPdf);
}

void MainWindow::CreateMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  for (const Command command : {Command::New, Command::Open}) file->addAction(actions_[command]);
  file->addSeparator();
  for (const Command command : {Command::TQLoad, Command::TQRead}) file->addAction(actions_[command]);
  file->addSeparator();
  for (const Command command : {Command::CopyToUsb, Command::CopyFromUsb}) file->addAction(actions_[command]);
  file->addSeparator();
  for (const Command command : {Command::Print, Command::PrintPreview, Command::PrintSetup}) file->addAction(actions_[command]);
  file->addAction(exportPdf_);
  file->addSeparator();
  // Filled by RefreshRecentMenu from the shell's recent list.
  recentMenu_ = file->addMenu("Recent &File");
  file->addSeparator();
  file->addAction(actions_[Command::Exit]);

  QMenu* configure = menuBar()->addMenu("Con&figure");
  for (const Command command :
       {Command::ConfigureGeneral, Command::ConfigureTicket, Command::ConfigureTaxes, Command::ConfigureMain}) {
    configure->addAction(actions_[command]);
  }
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction(actions_[Command::HelpTopics]);
  help->addSeparator();
  help->addAction(actions_[Command::About]);
}

void MainWindow::CreateToolBar() {
  QToolBar* bar = addToolBar("Standard");
  bar->setObjectName("Standard");
  bar->addAction(actions_[Command::Print]);
  bar->addSeparator();
  bar->addAction(actions_[Command::About]);
  // Qt's standard action that enters What's This mode.
  bar->addAction(QWhatsThis::createAction(this));
  bar->addSeparator();
  for (const Command command : {Command::ConfigureTicket, Command::ConfigureTaxes, Command::ConfigureGeneral})
    bar->addAction(actions_[command]);
  bar->addSeparator();
  for (const Command command : {Command::CopyToUsb, Command::CopyFromUsb}) bar->addAction(actions_[command]);
}

void MainWindow::Trigger(Command command) {
  // Every command is refused while a conversion runs; the actions are also disabled then.
  if (running_) return;
  switch (command) {
    case Command::New: SwitchTo(shell_.New()); break;
    case Command::Open:
      SwitchTo(shell_.Open());
      // Writes the shell's recent list back to settings and rebuilds the menu.
      SaveRecentFiles();
      break;
    case Command::TQLoad:
    case Command::TQRead: RunConversion(command); break;
    case Command::CopyToUsb:
    case Command::CopyFromUsb:
      if (command == Command::CopyToUsb) usb_.CopyToUsb(); else usb_.CopyFromUsb();
      // The copies closed the files the view had open: it starts again.
      SwitchTo(shell_.ActiveView());
      break;
    case Command::Print: Print(false); break;
    case Command::PrintPreview: Print(true); break;
    case Command::PrintSetup: {
      QPrinter printer;
      QPageSetupDialog(&printer, this).exec();
      break;
    }
    case Command::Exit: close(); break;
    case Command::ConfigureGeneral: SwitchTo(View::Configuration); break;
    case Command::ConfigureTicket: SwitchTo(View::TicketLayout); break;
    case Command::ConfigureTaxes: SwitchTo(View::TaxConfiguration); break;
    case Command::ConfigureMain: SwitchTo(shell_.Main()); break;
    case Command::HelpTopics: QMessageBox::information(this, "TRKOffice", kHelpText); break;
    case Command::About: ShowAbout(); break;
    // Recent files have their own actions built in RefreshRecentMenu, so nothing happens here.
    case Command::RecentFile: break;
  }
}

void MainWindow::ShowAbout() { qtsupport::AboutBox(this, AboutContent()).exec(); }

// Each view is created with the window as parent. Its request to return to the main screen comes
// back through SwitchTo.
QWidget* MainWindow::CreateView(View view) {
  switch (view) {
    case View::Main: {
      auto* main = new MainView(session_, screen_, this);
      connect(main, &MainView::fileRequested, this,
              [this](schema::FileIndex index) { SwitchTo(shell_.ShowFile(index)); });
      // The running flag comes only from the main view, and the refresh then disables every
      // command for the duration of the conversion.
      connect(main, &MainView::runningChanged, this, [this](bool running) {
        running_ = running;
        UpdateCommandStates();
      });
      return main;
    }
    case View::FileManagement: {
      auto* files = new FileMgmtView(session_, screen_, this);
      connect(files, &FileMgmtView::mainViewRequested, this, [this] { SwitchTo(View::Main); });
      return files;
    }
    case View::Configuration: {
      auto* configuration = new ConfigurationView(session_, screen_, this);
      connect(configuration, &ConfigurationView::mainViewRequested, this, [this] { SwitchTo(View::Main); });
      return configuration;
    }
    case View::TaxConfiguration: {
      auto* taxes = new TaxConfigView(session_, screen_, this);
      connect(taxes, &TaxConfigView::mainViewRequested, this, [this] { SwitchTo(View::Main); });
      return taxes;
    }
    case View::TicketLayout: {
      auto* ticket = new TicketConfigView(session_, screen_, this);
      connect(ticket, &TicketConfigView::mainViewRequested, this, [this] { SwitchTo(View::Main); });
      return ticket;
    }
  }
  // Reached only for a view value not listed in the switch.
  return nullptr;
}

void MainWindow::SwitchTo(View view) {
  // The view being replaced may be the one whose button asked for this: it is
  // deleted only once its handler has returned.
  if (QWidget* previous = takeCentralWidget()) {
    previous->hide();
    previous->deleteLater();
  }
  // The shell learns the new view before UpdateCommandStates asks it which commands apply.
  shell_.SetActiveView(view);
  QWidget* widget = CreateView(view);
  setCentralWidget(widget);
  UpdateCommandStates();
}

// nullptr whenever the central widget is not the main view.
MainView* MainWindow::ShownMainView() const { return qobject_cast<MainView*>(centralWidget()); }

void MainWindow::UpdateCommandStates() {
  // A command is enabled only when nothing is running and the shell allows it.
  for (const auto& [command, action] : actions_) action->setEnabled(!running_ && shell_.IsEnabled(command));
  exportPdf_->setEnabled(!running_ && shell_.IsEnabled(Command::Print));
  recentMenu_->setEnabled(!running_ && !shell_.RecentFiles().Entries().empty());
}

void MainWindow::RunConversion(Command command) {
  // A conversion requested from another view first switches to the main screen, creating a new
  // MainView to report into.
  if (shell_.ActiveView() != View::Main) SwitchTo(View::Main);
  MainView* main = ShownMainView();
  if (main == nullptr) return;
  if (command == Command::TQLoad) main->RunTQLoad(); else main->RunTQRead();
}

// Preview re-renders the list through PrintList on every paint request; a direct print happens
// only when the print dialog is accepted.
void MainWindow::Print(bool preview) {
  MainView* main = ShownMainView();
  if (main == nullptr) return;
  QPrinter printer;
  if (preview) {
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [main](QPrinter* target) { main->PrintList(target); });
    dialog.exec();
    return;
  }
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) main->PrintList(&printer);
}

void MainWindow::ExportPdf() {
  MainView* main = ShownMainView();
  if (main == nullptr) return;
  QString path = QFileDialog::getSaveFileName(this, "Export to PDF", "TRKOffice.pdf", "PDF Files (*.pdf)");
  if (path.isEmpty()) return;
  // Adds the extension when it is missing: "report" becomes "report.pdf", while "a.PDF" is kept as
  // it is.
  if (!path.endsWith(".pdf", Qt::CaseInsensitive)) path += ".pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  main->PrintList(&printer);
}

void MainWindow::OpenFromCommandLine(const QString& path) {
  // The absolute path keeps the recent-list entry independent of the working directory.
  SwitchTo(shell_.OpenRecent(QFileInfo(path).absoluteFilePath().toStdString()));
  SaveRecentFiles();
}

void MainWindow::LoadRecentFiles() {
  QSettings settings;
  settings.beginGroup(kRecentGroup);
  std::vector<std::string> paths;
  for (size_t i = 1; i <= RecentFileList::kSize; ++i) {
    // A missing key reads as an empty string, so Assign always receives kSize paths.
    paths.push_back(settings.value(QString("File%1").arg(i)).toString().toStdString());
  }
  shell_.RecentFiles().Assign(paths);
  RefreshRecentMenu();
}

void MainWindow::SaveRecentFiles() {
  QSettings settings;
  settings.beginGroup(kRecentGroup);
  const auto& entries = shell_.RecentFiles().Entries();
  for (size_t i = 0; i < RecentFileList::kSize; ++i) {
    const QString key = QString("File%1").arg(i + 1);
    // Keys past the list's end are removed, so a shorter list leaves no stale entries in the
    // settings.
    if (i < entries.size()) settings.setValue(key, QString::fromStdString(entries[i])); else settings.remove(key);
  }
  RefreshRecentMenu();
}

void MainWindow::RefreshRecentMenu() {
  recentMenu_->clear();
  int number = 1;
  for (const std::string& path : shell_.RecentFiles().Entries()) {
    // Entries are numbered from 1 with a mnemonic: "&1 path", "&2 path" and so on.
    const QString shown = QString("&%1 %2").arg(number++).arg(QString::fromStdString(path));
    QAction* action = recentMenu_->addAction(shown);
    // Each entry's action holds its own copy of the path. clear() above has removed the previous
    // entries.
    connect(action, &QAction::triggered, this, [this, path] {
      // Guarded like Trigger, because these actions are not in actions_ and are not switched off
      // one by one.
      if (running_) return;
      SwitchTo(shell_.OpenRecent(path));
      SaveRecentFiles();
    });
  }
  recentMenu_->setEnabled(!running_ && !shell_.RecentFiles().Entries().empty());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A conversion in progress finishes first: its files must be closed whole.
  if (running_) {
    // Closing is refused while a conversion runs; the window stays open.
    event->ignore();
    return;
  }
  // All catalogue files are closed before the window is allowed to close.
  session_.Catalogue().CloseAll();
  event->accept();
}

}  // namespace trk::office::app
