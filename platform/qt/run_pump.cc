/*
 * Pump turns the event loop on its first call, and afterwards only once intervalMs_ has passed
 * since the previous turn ended.
 */
#include "platform/qt/run_pump.h"

#include <QCoreApplication>

namespace trk::qtsupport {

void RunPump::Pump() {
  if (sinceLastTurn_.isValid() && sinceLastTurn_.elapsed() < intervalMs_) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sinceLastTurn_.start();
}

}  // namespace trk::qtsupport
