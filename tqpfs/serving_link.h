// The serving node's side of the TQP link: requests arrive as frames from
// callers, each is answered by the FileServer on behalf of its caller's
// session, and the answer goes back as a response frame.
//
// The exchange rules per caller are those of a serving TQP node: a request
// whose sequence bit differs from the last one's, or that carries or follows
// the reset bit, is new and answered; a repeated request gets the saved answer
// again, and is not carried out twice; an abort is answered with an empty
// response carrying the abort bit; a check finds nothing pending (every
// request is answered at once) and gets no answer.
//
// TCP (TcpServingLink): one thread, one poll loop over the listening socket
// and every connection. Each connection gathers its frames in its own buffer
// from non-blocking reads, so a slow or silent caller delays nobody. A
// connection is a caller: its session ends, closing what it opened, when the
// connection ends, when it gives way, or when the same node calls in again
// from the same address. A connection is identified by the source of its
// first valid frame; later frames from another source are ignored. Limits:
//  - a connection without a complete valid frame for `idleTimeout` is closed
//    (0: never);
//  - at most `maxConnections` at once; a new caller beyond them takes the
//    place of the longest-idle connection, one that never sent a valid frame
//    first;
//  - a connection whose answer is not taken up (the socket full) is not read
//    from until it is.
//
// Serial (ServeSerialLine): one line, callers by their node number; a new
// request carrying the reset bit starts its caller's session afresh, since a
// requester sends it first after starting and after an exchange that met
// silence.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tqp/frame.h"
#include "tqp/transport.h"
#include "tqpfs/server.h"

namespace trk::tqpfs {

struct ServingOptions {
  uint8_t ownNode = 0;
  CallerLimits limits{};
  size_t maxConnections = 256;
  std::chrono::milliseconds idleTimeout{60000};
};

// The exchange state of one caller and what a frame from it asks for.
class CallerExchange {
 public:
  enum class Step { kAnswer, kAnswerAbort, kResend, kNothing };

  // What to do with a valid frame from the caller; a new request moves the
  // state on. `startsAfresh` tells whether it carried the reset bit.
  Step Receive(const tqp::ParsedFrame& frame, bool* startsAfresh = nullptr);
  // The response frame to the last new request, carrying `data`; kept for a repeat.
  std::span<const uint8_t> Respond(uint8_t ownNode, uint8_t caller, std::span<const uint8_t> data);
  std::span<const uint8_t> saved() const { return saved_; }

 private:
  uint8_t lastRequestControl_ = 0x02;
  std::vector<uint8_t> saved_;
};

class TcpServingLink {
 public:
  // Listens on `port` (0: a free one) on every local address. Null when it cannot.
  static std::unique_ptr<TcpServingLink> Listen(int port, FileServer& server, ServingOptions options);
  ~TcpServingLink();
  TcpServingLink(const TcpServingLink&) = delete;
  TcpServingLink& operator=(const TcpServingLink&) = delete;

  // Serves until `stop` is set; notices it within `tick`.
  void Run(const std::atomic<bool>& stop, std::chrono::milliseconds tick = std::chrono::milliseconds(200));

  int port() const { return port_; }
  size_t connections() const;

 private:
  struct Connection;
  TcpServingLink(int listening, int port, FileServer& server, ServingOptions options);

  void Pass(std::chrono::milliseconds tick);
  void AcceptCallers();
  void MakeRoom();
  void Receive(Connection& connection);
  void ServeOneFrame(Connection& connection);
  void Answer(Connection& connection, const tqp::ParsedFrame& frame, std::span<const uint8_t> data);
  void Identify(Connection& connection, uint8_t node);
  void Flush(Connection& connection);
  void CloseIdle();
  int WaitMs(std::chrono::milliseconds tick) const;

  int listening_;
  int port_;
  FileServer& server_;
  ServingOptions options_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

// Serves the callers on a serial line until `stop` is set.
void ServeSerialLine(tqp::Transport& line, FileServer& server, const ServingOptions& options,
                     const std::atomic<bool>& stop);

}  // namespace trk::tqpfs
