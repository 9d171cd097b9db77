// What tells TRKWillCall apart on the screen: its icon (a white drop on a green
// tile, in the window's frame and the about box) and the contents of "About
// TRKWillCall": "TRKWillCall v1.00" and the version texts of the file-server
// client ("TQTQPF32") and of the engine ("PWOKV32").
#pragma once

#include <QIcon>

#include "platform/qt/about_box.h"

namespace trk::willcall {

QIcon ProgramIcon();
qtsupport::AboutContent AboutTRKWillCall();

}  // namespace trk::willcall
