// What tells TRKTQRead apart on the screen: its icon (a yellow drop on a blue
// tile, in the window's frame, the notification area and the about box) and
// the contents of "About TRKTQRead": "TRKTQRead v1.24" and the version texts
// of the file-server client ("TQTQPF32") and of the engine ("PWOKV32").
#pragma once

#include <QIcon>

#include "platform/qt/about_box.h"

namespace trk::tqread::app {

QIcon ProgramIcon();
qtsupport::AboutContent AboutTRKTQRead();

}  // namespace trk::tqread::app
