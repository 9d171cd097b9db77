/*
 * Supplies the program icon, drawn by the shared helper from two fixed colours, and the about box
 * content: the icon, the version line and the PWOKV engine version.
 */
#include "office/app/identity.h"

#include "okv/okv.h"
#include "platform/qt/program_icon.h"

namespace trk::office::app {

QIcon ProgramIcon() { return qtsupport::ProgramIcon(QColor(0x2e, 0x7d, 0x32), QColor(0xff, 0xd5, 0x4f)); }

qtsupport::AboutContent AboutContent() {
  return {.title = "About TRKOffice",
          .icon = ProgramIcon(),
          .versionLine = kVersionLine,
          .versions = {{"PWOKV", verPWOKV}},
          .closeText = "OK"};
}

}  // namespace trk::office::app
