// TRKOffice [FILE]: the office program. A data file named on the command line
// is opened in the file management view, as "&Open..." would open it.
#include <QApplication>
#include <QStringList>

#include <string>

#include "office/app/identity.h"
#include "office/app/main_window.h"
#include "okv/okv.h"
#include "platform/platform.h"

namespace {

constexpr const char* kUsage =
    "usage: TRKOffice [FILE]\n"
    "  The office program. A data file named on the command line is opened in the file\n"
    "  management view.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string version = std::string(trk::office::app::kVersionLine) + "\nPWOKV " + verPWOKV + "\n";
  if (const auto status = trk::platform::AnswerInformationOption(argc, argv, kUsage, version)) return *status;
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
