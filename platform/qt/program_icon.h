// The programs' icons, drawn at run time so that no program needs resource
// files: a drop on a rounded tile, legible at 16, 32 and 48 pixels. Each
// program picks its own two colours, so the windows and the notification area
// tell the programs apart.
//
// Usage contract:
//      window->setWindowIcon(ProgramIcon(QColor(0x1f, 0x5f, 0xa8), QColor(0xf5, 0xc2, 0x3a)));
//  - Needs a QGuiApplication (it paints pixmaps); GUI thread only.
#pragma once

#include <QColor>
#include <QIcon>

namespace trk::qtsupport {

QIcon ProgramIcon(QColor tile, QColor drop);

}  // namespace trk::qtsupport
