// TRKWillCall [node name]
//
// Converts the will-call text file into the master will-call file of a node and
// cleans out what the node's truck has taken over. With a node name the program
// converts for that node at once and closes itself when nothing went wrong.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string_view>

#include "okv/okv.h"
#include "tqpfs/tqpfs.h"
#include "willcall/app/identity.h"
#include "willcall/app/main_dialog.h"
#include "willcall/app/qt_settings.h"
#include "willcall/messages.h"

namespace {

constexpr const char* kUsage =
    "usage: TRKWillCall [NODE_NAME]\n"
    "  Converts the will-call text file into the master will-call file of a node and cleans\n"
    "  out what the node's truck has taken over. With NODE_NAME it converts for that node at\n"
    "  once and closes itself when nothing went wrong.\n";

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
      namespace caption = trk::willcall::caption;
      std::printf("%s\n%s %s\n%s %s\n", caption::kAboutProgram, caption::kAboutFileServer, verTQTQPF,
                  caption::kAboutEngine, verPWOKV);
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
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("TRK WillCall"));
  QApplication::setWindowIcon(trk::willcall::ProgramIcon());

  trk::willcall::QtSettingsStore settings;
  trk::willcall::SystemClock clock;
  trk::willcall::MainDialog dialog(settings, clock);

  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() > 1) {
    const QString nodeName = arguments.at(1);
    QTimer::singleShot(0, &dialog, [&dialog, nodeName] { dialog.StartWithNode(nodeName); });
  }
  dialog.exec();
  return 0;
}
