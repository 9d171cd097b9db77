// Keeps a program's windows painted and answering while a long run (a
// conversion) goes on in the GUI thread.
//
// The conversions call back for every log line and progress step; Pump(),
// called from those callbacks, lets the event loop handle whatever waits
// (paints, a resize, clicks, keys, bus messages, timers) once the last turn is
// older than the interval. So the window is drawn before the run's first line
// shows and never waits longer than one record, while the run itself stays one
// synchronous call with its steps in their order.
//
// Usage contract:
//  - One RunPump per window; call Pump() from the run's callbacks. With the
//    default interval of 30 ms the run spends next to no time in it.
//  - Events handled inside Pump() may ask for another run, close the window or
//    open a dialog. The caller keeps one run at a time: it holds new requests
//    until the run has ended (a queue, or disabled buttons), defers the
//    window's end (QDialog::done) to the end of the run, and opens dialogs from
//    such events without a nested loop of their own (QDialog::open, not exec),
//    so that the run goes on while they are shown.
//  - GUI thread only.
#pragma once

#include <QElapsedTimer>

namespace trk::qtsupport {

class RunPump {
 public:
  static constexpr int kDefaultIntervalMs = 30;

  explicit RunPump(int intervalMs = kDefaultIntervalMs) : intervalMs_(intervalMs) {}

  void Pump();

 private:
  int intervalMs_;
  QElapsedTimer sinceLastTurn_;
};

}  // namespace trk::qtsupport
