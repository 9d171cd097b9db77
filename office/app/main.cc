// TRKOffice [FILE]: the office program. A data file named on the command line
// is opened in the file management view, as "&Open..." would open it.
#include <QApplication>
#include <QStringList>

#include "office/app/main_window.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setOrganizationName("Corvane");
  QApplication::setApplicationName("TRK Office Application");
  trk::office::OfficeSession session(trk::platform::ProgramFolder());
  trk::office::app::MainWindow window(session);
  window.showMaximized();
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) window.OpenFromCommandLine(arguments.at(1));
  return QApplication::exec();
}
