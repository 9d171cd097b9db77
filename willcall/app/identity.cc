/*
 * Builds the program's icon from two fixed colours and the About box contents: the title, that
 * icon, the program line, the file-server and engine version texts, and an OK button.
 */
#include "willcall/app/identity.h"

#include "okv/okv.h"
#include "platform/qt/program_icon.h"
#include "tqpfs/tqpfs.h"
#include "willcall/messages.h"

namespace trk::willcall {

QIcon ProgramIcon() { return qtsupport::ProgramIcon(QColor(0x2e, 0x7d, 0x32), QColor(0xf4, 0xf4, 0xf0)); }

qtsupport::AboutContent AboutTRKWillCall() {
  return {.title = caption::kAboutTitle,
          .icon = ProgramIcon(),
          .versionLine = caption::kAboutProgram,
          .versions = {{caption::kAboutFileServer, QString::fromUtf8(verTQTQPF)},
                       {caption::kAboutEngine, QString::fromUtf8(verPWOKV)}},
          .closeText = caption::kOk};
}

}  // namespace trk::willcall
