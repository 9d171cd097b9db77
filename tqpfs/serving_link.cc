// The serving node's side of the TQP link; see serving_link.h.
#include "tqpfs/serving_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "tqp/frame_assembler.h"

namespace trk::tqpfs {

namespace {

using Clock = std::chrono::steady_clock;

// Receive reads at most this many bytes at a time and reads again only after ServeOneFrame has
// used every buffered byte, so one connection's backlog stays in the kernel and not in this
// process.
constexpr size_t kReadChunk = 1024;
// Bounds the accepts in one pass so that a burst of connects cannot hold up the serving of
// connections already open.
constexpr int kAcceptsPerPass = 64;

// Turns a boolean socket option on; a failure is ignored and the socket is used as it is.
void SetOption(int socket, int level, int option) {
  const int on = 1;
  ::setsockopt(socket, level, option, &on, sizeof on);
}

}  // namespace

CallerExchange::Step CallerExchange::Receive(const tqp::ParsedFrame& frame, bool* startsAfresh) {
  namespace control = tqp::control;
  // A response frame is never a request, so it changes no state.
  if (frame.control & control::kResponse) return Step::kNothing;
  const uint8_t last = lastRequestControl_;
  // A request is new when its sequence bit differs from the last request's, or when the reset bit
  // is on either this request or the last; a request with the same sequence bit and no reset on
  // either side is a repeat.
  const bool isNew = ((frame.control ^ last) & control::kSequence) != 0 || (frame.control & control::kReset) != 0 ||
                     (last & control::kReset) != 0;
  // A repeat gets the saved frame again, so the server never carries out one request twice; before
  // the first answer there is nothing to resend.
  if (!isNew) return saved_.empty() ? Step::kNothing : Step::kResend;
  // Only a new request moves the state on, so a repeat keeps being compared with the request it
  // repeats.
  lastRequestControl_ = frame.control;
  if (startsAfresh != nullptr) *startsAfresh = (frame.control & control::kReset) != 0;
  switch (frame.status) {
    case TQP_OK:
      return Step::kAnswer;
    case TQP_ABORTED:
      // Every request is answered at once, so there is nothing to abort; the
      // answer repeats the abort bit, which the asker awaits.
      return Step::kAnswerAbort;
    default:
      // A check would be answered with the check bit, telling the asker to keep waiting.
      return Step::kNothing;
  }
}

// The response control is the request's own control byte with the response bit added, so the
// sequence and abort bits go back as they came.
std::span<const uint8_t> CallerExchange::Respond(uint8_t ownNode, uint8_t caller, std::span<const uint8_t> data) {
  tqp::FrameBuffer frame;
  const uint16_t length =
      tqp::TQPBuildFrame(frame, ownNode, caller, static_cast<uint8_t>(lastRequestControl_ | tqp::control::kResponse),
                         data);
  // The returned span points into saved_ and stays valid only until the next Respond.
  saved_.assign(frame.begin(), frame.begin() + length);
  return saved_;
}

// Per TCP caller: input/inputAt hold the unread part of the last read, output/outputAt the unsent
// part of the last answer.
struct TcpServingLink::Connection {
  UniqueFd socket;
  uint32_t peer = 0;  // IPv4 address, network order
  // Frames from source 0 are dropped in ServeOneFrame, so 0 can stand for a connection that is not
  // identified yet.
  uint8_t node = 0;   // 0 until its first valid frame
  tqp::FrameAssembler assembler;
  std::vector<uint8_t> input;
  size_t inputAt = 0;
  std::vector<uint8_t> output;
  size_t outputAt = 0;
  CallerExchange exchange;
  // Null until Identify runs; destroying it closes what the caller opened.
  std::unique_ptr<CallerSession> session;
  Clock::time_point lastFrame;  // or when accepted
  // Marked connections are erased at the end of Pass, after every loop over indices has run.
  bool closing = false;

  bool HasInput() const { return inputAt < input.size(); }
  bool HasOutput() const { return outputAt < output.size(); }
};

std::unique_ptr<TcpServingLink> TcpServingLink::Listen(int port, FileServer& server, ServingOptions options) {
  if (port < 0 || port > 65535) return nullptr;
  UniqueFd listening(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listening.valid()) return nullptr;
  // Lets the port be bound again at once after a restart, even while old connections linger.
  SetOption(listening.get(), SOL_SOCKET, SO_REUSEADDR);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t size = sizeof any;
  // getsockname gives the port actually bound, which differs from the one asked for when port is
  // 0; on any failure the UniqueFd closes the socket.
  if (::bind(listening.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listening.get(), SOMAXCONN) != 0 ||
      ::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&any), &size) != 0) {
    return nullptr;
  }
  return std::unique_ptr<TcpServingLink>(
      new TcpServingLink(listening.release(), ntohs(any.sin_port), server, options));
}

TcpServingLink::TcpServingLink(int listening, int port, FileServer& server, ServingOptions options)
    : listening_(listening), port_(port), server_(server), options_(options) {}

TcpServingLink::~TcpServingLink() {
  // The connections and their sessions go first, before the listening socket is closed.
  connections_.clear();
  ::close(listening_);
}

size_t TcpServingLink::connections() const { return connections_.size(); }

void TcpServingLink::Run(const std::atomic<bool>& stop, std::chrono::milliseconds tick) {
  while (!stop) Pass(tick);
}

// Returns 0 when a connection holds buffered input and has no pending output, because it can be
// served without waiting; otherwise it returns the smaller of tick and the time until the earliest
// idle deadline.
int TcpServingLink::WaitMs(std::chrono::milliseconds tick) const {
  auto wait = tick;
  const auto now = Clock::now();
  for (const auto& connection : connections_) {
    if (connection->HasInput() && !connection->HasOutput()) return 0;
    if (options_.idleTimeout.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          connection->lastFrame + options_.idleTimeout - now);
      // The extra millisecond lets CloseIdle's strict comparison see the deadline as passed, and
      // the floor of 1 keeps an overdue connection from spinning the loop; for example, with a
      // tick of 200, a timeout of 60000 and a last frame 59950 ms ago, the wait is 51.
      wait = std::max(std::chrono::milliseconds(1), std::min(wait, left + std::chrono::milliseconds(1)));
    }
  }
  return static_cast<int>(wait.count());
}

void TcpServingLink::Pass(std::chrono::milliseconds tick) {
  std::vector<pollfd> watches;
  watches.reserve(connections_.size() + 1);
  watches.push_back({listening_, POLLIN, 0});
  for (const auto& connection : connections_) {
    // With output pending, only writability is watched, so nothing is read until the answer is
    // taken up; with input still buffered, no events are asked for and only hang-ups and errors
    // are reported.
    short events = 0;
    if (connection->HasOutput()) {
      events = POLLOUT;
    } else if (!connection->HasInput()) {
      events = POLLIN;
    }
    watches.push_back({connection->socket.get(), events, 0});
  }
  // After EINTR the revents fields stay 0, so the pass goes on to serve buffered frames and do its
  // other steps.
  if (::poll(watches.data(), watches.size(), WaitMs(tick)) < 0 && errno != EINTR) return;
  // watches[i] belongs to connections_[i - 1]; connections_ must not grow or shrink before this
  // loop ends, which is why erasing and accepting come last.
  for (size_t i = 1; i < watches.size(); ++i) {
    Connection& connection = *connections_[i - 1];
    if (watches[i].revents & POLLOUT) Flush(connection);
    if (watches[i].revents & (POLLIN | POLLHUP | POLLERR)) Receive(connection);
  }
  // At most one frame per connection per pass, so a caller with many buffered frames takes turns
  // with the others.
  for (size_t i = 0; i < connections_.size(); ++i) {
    Connection& connection = *connections_[i];
    if (!connection.closing && connection.HasInput() && !connection.HasOutput()) ServeOneFrame(connection);
  }
  CloseIdle();
  std::erase_if(connections_, [](const auto& connection) { return connection->closing; });
  if (watches[0].revents & POLLIN) AcceptCallers();
}

// When the connection limit is reached, one connection is removed before each accept is tried.
void TcpServingLink::AcceptCallers() {
  for (int accepted = 0; accepted < kAcceptsPerPass; ++accepted) {
    if (connections_.size() >= options_.maxConnections) MakeRoom();
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int socket =
        ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // EAGAIN here means no caller is left waiting, which ends the loop.
    if (socket < 0) {
      // Out of descriptors: a connection gives way, and the caller is taken in the next pass.
      if (errno == EMFILE || errno == ENFILE) MakeRoom();
      return;
    }
    // Response frames are small and each must leave at once.
    SetOption(socket, IPPROTO_TCP, TCP_NODELAY);
    auto connection = std::make_unique<Connection>();
    connection->socket = UniqueFd(socket);
    connection->peer = peer.sin_addr.s_addr;
    // Starting the clock at accept lets a connection that never speaks reach the idle timeout.
    connection->lastFrame = Clock::now();
    connections_.push_back(std::move(connection));
  }
}

void TcpServingLink::MakeRoom() {
  if (connections_.empty()) return;
  // The longest-idle connection gives way, one that never sent a valid frame first.
  const auto victim = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
    // Connections that are not identified come before identified ones, and within each group the
    // oldest last frame comes first; for example, an unidentified connection idle for 5 s gives
    // way before node 7, which has been idle for 30 s.
    if ((a->node == 0) != (b->node == 0)) return a->node == 0;
    return a->lastFrame < b->lastFrame;
  });
  connections_.erase(victim);
}

void TcpServingLink::Receive(Connection& connection) {
  if (connection.HasInput()) return;
  connection.input.resize(kReadChunk);
  connection.inputAt = 0;
  ssize_t got;
  do {
    got = ::recv(connection.socket.get(), connection.input.data(), connection.input.size(), MSG_DONTWAIT);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    connection.input.resize(static_cast<size_t>(got));
    return;
  }
  // With no data read, EOF or a real error ends the connection, while EAGAIN just leaves the
  // buffer empty.
  connection.input.clear();
  if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) connection.closing = true;
}

// Feeds bytes one at a time to the assembler, which keeps a partial frame across passes, and stops
// after the first complete frame, whether or not it is valid, leaving the rest for later passes.
void TcpServingLink::ServeOneFrame(Connection& connection) {
  while (connection.HasInput()) {
    const uint8_t byte = connection.input[connection.inputAt++];
    if (connection.assembler.Feed(byte) != tqp::FrameAssembler::Step::kComplete) continue;
    const std::span<const uint8_t> raw = connection.assembler.Frame();
    tqp::ParsedFrame frame;
    tqp::DataBuffer data{};
    const bool valid = tqp::TQPParseFrame(raw, options_.ownNode, frame, &data);
    // The raw span points into the assembler, so parsing must finish before the reset.
    connection.assembler.Reset();
    if (!valid || frame.source == 0) return;
    if (connection.node == 0) Identify(connection, frame.source);
    // Only a valid frame from the identified node renews lastFrame, so stray bytes or other
    // sources do not keep a connection alive.
    if (frame.source != connection.node) return;
    connection.lastFrame = Clock::now();
    Answer(connection, frame, {data.data(), frame.length});
    return;
  }
}

// The older connection's session is destroyed right away, so what it held is closed before the new
// session opens anything.
void TcpServingLink::Identify(Connection& connection, uint8_t node) {
  // The same node calling in again from the same address takes the place of its older connection.
  for (const auto& other : connections_) {
    if (other.get() != &connection && other->node == node && other->peer == connection.peer) {
      other->closing = true;
      other->session.reset();
    }
  }
  connection.node = node;
  connection.session = std::make_unique<CallerSession>(options_.limits);
}

void TcpServingLink::Answer(Connection& connection, const tqp::ParsedFrame& frame, std::span<const uint8_t> data) {
  std::span<const uint8_t> wire;
  // No startsAfresh is passed here: over TCP a session lasts as long as its connection, and the
  // reset bit does not restart it.
  switch (connection.exchange.Receive(frame)) {
    case CallerExchange::Step::kAnswer: {
      const FieldWriter answer = server_.Answer(*connection.session, data);
      wire = connection.exchange.Respond(options_.ownNode, connection.node, answer.bytes());
      break;
    }
    case CallerExchange::Step::kAnswerAbort:
      wire = connection.exchange.Respond(options_.ownNode, connection.node, {});
      break;
    case CallerExchange::Step::kResend:
      wire = connection.exchange.saved();
      break;
    case CallerExchange::Step::kNothing:
      return;
  }
  connection.output.assign(wire.begin(), wire.end());
  connection.outputAt = 0;
  // Whatever the socket does not take now is sent when POLLOUT reports room.
  Flush(connection);
}

void TcpServingLink::Flush(Connection& connection) {
  while (connection.HasOutput()) {
    // MSG_NOSIGNAL makes a vanished peer come back as an error instead of SIGPIPE.
    const ssize_t sent = ::send(connection.socket.get(), connection.output.data() + connection.outputAt,
                                connection.output.size() - connection.outputAt, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      connection.outputAt += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) connection.closing = true;
      return;
    }
  }
}

void TcpServingLink::CloseIdle() {
  // A timeout of 0 or less turns idle closing off.
  if (options_.idleTimeout.count() <= 0) return;
  const auto now = Clock::now();
  for (const auto& connection : connections_) {
    if (now - connection->lastFrame > options_.idleTimeout) connection->closing = true;
  }
}

void ServeSerialLine(tqp::Transport& line, FileServer& server, const ServingOptions& options,
                     const std::atomic<bool>& stop) {
  struct Caller {
    CallerExchange exchange;
    std::unique_ptr<CallerSession> session;
  };
  // Callers are created on their first valid frame and keyed by source node.
  std::map<uint8_t, Caller> callers;
  tqp::FrameBuffer raw;
  while (!stop) {
    uint16_t length = 0;
    const tqp::Deadline window = tqp::Deadline::AfterMs(line.AnswerWindowMs());
    // A timeout, an error or an empty frame just leads back to the check of stop.
    if (line.TQPGetMessage(nullptr, length, 0, raw, window) != TQP_OK || length == 0) continue;
    tqp::ParsedFrame frame;
    tqp::DataBuffer data{};
    if (!tqp::TQPParseFrame({raw.data(), length}, options.ownNode, frame, &data) || frame.source == 0) continue;
    Caller& caller = callers[frame.source];
    bool afresh = false;
    const CallerExchange::Step step = caller.exchange.Receive(frame, &afresh);
    // The old session is destroyed before the new one is made, so what it opened is closed first.
    if (afresh || !caller.session) {
      caller.session.reset();
      caller.session = std::make_unique<CallerSession>(options.limits);
    }
    std::span<const uint8_t> wire;
    switch (step) {
      case CallerExchange::Step::kAnswer: {
        const FieldWriter answer = server.Answer(*caller.session, {data.data(), frame.length});
        wire = caller.exchange.Respond(options.ownNode, frame.source, answer.bytes());
        break;
      }
      case CallerExchange::Step::kAnswerAbort:
        wire = caller.exchange.Respond(options.ownNode, frame.source, {});
        break;
      case CallerExchange::Step::kResend:
        wire = caller.exchange.saved();
        break;
      case CallerExchange::Step::kNothing:
        continue;
    }
    // The result of the send is not checked; the saved frame is resent if the caller repeats.
    line.TQPSendMessage(nullptr, wire, frame.source);
  }
}

}  // namespace trk::tqpfs
