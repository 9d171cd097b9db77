// TRKOffice [FILE]: the office program. A data file named on the command line
// is opened in the file management view, as "&Open..." would open it.
#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <string_view>

#include "office/app/identity.h"
#include "office/app/main_window.h"
#include "okv/okv.h"
#include "platform/platform.h"

namespace {

constexpr const char* kUsage =
    "usage: TRKOffice [FILE]\n"
    "  The office program. A data file named on the command line is opened in the file\n"
    "  management view.\n";

// --help and --version answer before any window or display exists. Qt's
// own options start with one dash; any other word with two dashes is a mistake.
std::optional<int> AnswerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      // The lines of the About box.
      std::printf("%s\nPWOKV %s\n", trk::office::app::kVersionLine, verPWOKV);
      return 0;
    }
    if (argument.starts_with("--")) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = AnswerInformationOption(argc, argv)) return *status;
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
