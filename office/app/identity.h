// Who TRKOffice is: its icon and what its about box shows.
#pragma once

#include <QIcon>

#include "platform/qt/about_box.h"

namespace trk::office::app {

inline constexpr const char* kVersionLine = "TRKOffice Version v1.24";

QIcon ProgramIcon();

// "About TRKOffice": the icon, "TRKOffice Version v1.24", "PWOKV" with the
// engine's version text, and "OK".
qtsupport::AboutContent AboutContent();

}  // namespace trk::office::app
