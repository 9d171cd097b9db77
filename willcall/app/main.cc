// TRKWillCall [node name]
//
// Converts the will-call text file into the master will-call file of a node and
// cleans out what the node's truck has taken over. With a node name the program
// converts for that node at once and closes itself when nothing went wrong.
#include <QApplication>
#include <QTimer>

#include <string>

#include "okv/okv.h"
#include "platform/platform.h"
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

}  // namespace

int main(int argc, char** argv) {
  namespace caption = trk::willcall::caption;
  // The lines of the About box.
  const std::string version = std::string(caption::kAboutProgram) + "\n" + caption::kAboutFileServer + " " + verTQTQPF +
                              "\n" + caption::kAboutEngine + " " + verPWOKV + "\n";
  if (const auto status = trk::platform::AnswerInformationOption(argc, argv, kUsage, version)) return *status;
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
