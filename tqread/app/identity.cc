/*
 * Supplies the program's identity: an icon built from two fixed colours, and About box content
 * assembled from the text table and the version strings of the program, file-server client and
 * engine.
 */
#include "tqread/app/identity.h"

#include "okv/okv.h"
#include "platform/qt/program_icon.h"
#include "tqpfs/tqpfs.h"
#include "tqread/app/texts.h"
#include "tqread/tqread.h"

namespace trk::tqread::app {

QIcon ProgramIcon() { return qtsupport::ProgramIcon(QColor(0x1f, 0x5f, 0xa8), QColor(0xf5, 0xc2, 0x3a)); }

qtsupport::AboutContent AboutTRKTQRead() {
  // The box reuses ProgramIcon(), so its icon matches the window's.
  return {.title = text::kAboutTitle,
          .icon = ProgramIcon(),
          .versionLine = QString::fromStdString(text::Fill(text::kAboutProgram, {verTQRead})),
          .versions = {{text::kAboutFileServer, QString::fromUtf8(verTQTQPF)},
                       {text::kAboutEngine, QString::fromUtf8(verPWOKV)}},
          .closeText = text::kOk};
}

}  // namespace trk::tqread::app
