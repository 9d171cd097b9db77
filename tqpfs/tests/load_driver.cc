// A load on a serving node over loopback TCP; see load_driver.h.
#include "tqpfs/tests/load_driver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "okv/okv.h"
#include "tqp/frame.h"
#include "tqp/frame_assembler.h"
#include "tqpfs/confine.h"
#include "tqpfs/fields.h"
#include "tqpfs/request.h"

namespace trk::tqpfs::load {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// Each read asks for 200 bytes at offset (step - 1) * 200. With the default 3 reads a round covers
// bytes 0 to 599 of the 4096-byte file.
constexpr uint16_t kReadSize = 200;
constexpr size_t kDataSize = 4096;

// The byte at each offset is that offset modulo 251. For example, offset 251 holds 0 and offset
// 400 holds 149. Check recomputes the same pattern to verify reads.
uint8_t DataByte(size_t at) { return static_cast<uint8_t>(at % 251); }
// Record i holds key 3i + 7, so index 0 gives 7 and index 1 gives 10. The keys are distinct and
// rise with i, so the walk's n-th record in key order must carry KeyOf(n).
uint32_t KeyOf(uint32_t index) { return index * 3 + 7; }

// Every request starts with its operation code as one byte. The caller appends the fields.
FieldWriter Req(Op op) {
  FieldWriter out;
  out.U8(static_cast<uint8_t>(op));
  return out;
}

// Little-endian result from the first two bytes. An answer shorter than two bytes gives -1000,
// which fails every success test in Check.
int16_t Result16(const Bytes& answer) {
  return answer.size() >= 2 ? static_cast<int16_t>(answer[0] | answer[1] << 8) : -1000;
}

// Little-endian 32-bit read with no bounds check. The one caller tests the answer's length first,
// and && stops before this runs on a short answer.
uint32_t U32At(const Bytes& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The descriptor is released to the caller only after connect succeeds. Otherwise UniqueFd keeps
// it and the result is -1.
int ConnectLoopback(int port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!socket.valid() || ::connect(socket.get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return -1;
  return socket.release();
}

// One caller on its own connection, asking one request at a time.
class Caller {
 public:
  Caller(int port, uint8_t node, uint8_t serverNode) : socket_(ConnectLoopback(port)), node_(node), server_(serverNode) {}
  bool connected() const { return socket_.valid(); }

  // The deadline is counted from before the send. slowestMs is updated whether or not an answer
  // came, so timeouts also raise it.
  std::optional<Bytes> Ask(const FieldWriter& request, int timeoutMs, double& slowestMs) {
    const auto start = Clock::now();
    tqp::FrameBuffer frame;
    const uint16_t length = tqp::TQPBuildFrame(frame, node_, server_, control_, request.bytes());
    if (!SendAll({frame.data(), length})) return std::nullopt;
    std::optional<Bytes> answer = Receive(start + std::chrono::milliseconds(timeoutMs));
    // The control value moves on only after an answer. From its start of 2 it runs 0, 1, 0, 1
    // across successive answered requests.
    if (answer) control_ = control_ == 1 ? 0 : 1;
    slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return answer;
  }

 private:
  // send may take only part of the buffer, so the rest is resent. MSG_NOSIGNAL makes a closed peer
  // return an error instead of raising SIGPIPE.
  bool SendAll(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes = bytes.subspan(static_cast<size_t>(sent));
    }
    return true;
  }

  // Bytes left over from an earlier recv are fed first, because pendingAt_ persists between calls.
  // Frames that fail to parse, come from another source or lack the response bit are dropped and
  // the assembler is reset for the next frame.
  std::optional<Bytes> Receive(Clock::time_point until) {
    while (true) {
      while (pendingAt_ < pending_.size()) {
        if (assembler_.Feed(pending_[pendingAt_++]) != tqp::FrameAssembler::Step::kComplete) continue;
        tqp::ParsedFrame frame;
        tqp::DataBuffer data{};
        const bool valid = tqp::TQPParseFrame(assembler_.Frame(), node_, frame, &data);
        assembler_.Reset();
        if (valid && frame.source == server_ && (frame.control & tqp::control::kResponse)) {
          return Bytes(data.begin(), data.begin() + frame.length);
        }
      }
      // Rounding down to milliseconds means a deadline less than 1 ms away counts as passed.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd watch{socket_.get(), POLLIN, 0};
      if (left <= 0 || ::poll(&watch, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      // The buffer grows to 1024 bytes for recv, then shrinks to what arrived. A return of 0 means
      // the peer closed.
      pending_.resize(1024);
      const ssize_t got = ::recv(socket_.get(), pending_.data(), pending_.size(), 0);
      if (got <= 0) return std::nullopt;
      pending_.resize(static_cast<size_t>(got));
      pendingAt_ = 0;
    }
  }

  UniqueFd socket_;
  uint8_t node_;
  uint8_t server_;
  uint8_t control_ = 2;
  tqp::FrameAssembler assembler_;
  Bytes pending_;
  size_t pendingAt_ = 0;
};

// One caller's script, a step at a time, checking every answer.
class Script {
 public:
  // Both are held by reference, so the plan and the caller must outlive the script.
  Script(const Plan& plan, Caller& caller) : plan_(plan), caller_(caller) {}

  // False when the script has ended.
  bool Step(Figures& figures, double& slowestMs) {
    if (round_ >= plan_.rounds) return false;
    // With reads=3 and walkSteps=10: readsEnd=4 and walkEnd=17. Step 0 opens, steps 1–3 read, step
    // 4 closes, step 5 opens the database, step 6 reads the lowest record, steps 7–16 read the
    // next ten and step 17 closes. That is 18 steps a round.
    const int readsEnd = 1 + plan_.reads;
    const int walkEnd = readsEnd + 2 + 1 + plan_.walkSteps;
    FieldWriter request;
    if (step_ == 0) {
      request = Req(Op::kOpen);
      request.U16(0).U16(0x180).Text(kDataFile);
    } else if (step_ < readsEnd) {
      request = Req(Op::kRead);
      request.U16(file_).U16(kReadSize);
    } else if (step_ == readsEnd) {
      request = Req(Op::kClose);
      request.U16(file_);
    } else if (step_ == readsEnd + 1) {
      request = Req(Op::kOkvOpenFile);
      request.U8(0).Text(kDatabaseFile);
    } else if (step_ < walkEnd) {
      request = Req(step_ == readsEnd + 2 ? Op::kOkvReadRecLO : Op::kOkvReadRecNX);
      request.U16(database_).U16(0);
    } else {
      request = Req(Op::kOkvCloseFile);
      request.U16(database_);
    }
    ++figures.requests;
    const std::optional<Bytes> answer = caller_.Ask(request, plan_.answerTimeoutMs, slowestMs);
    // After a lost answer the connection's state is unknown. round_ is therefore pushed to the
    // end, and every later Step returns false at once.
    if (!answer) {
      ++figures.unanswered;
      round_ = plan_.rounds;
      return false;
    }
    // Check runs before step_ advances, because it picks the expected answer from step_.
    if (!Check(*answer, readsEnd, walkEnd)) ++figures.wrong;
    if (++step_ > walkEnd) {
      step_ = 0;
      ++round_;
    }
    return round_ < plan_.rounds;
  }

 private:
  // Besides judging the answer, this records the file and database handles that later steps send.
  bool Check(const Bytes& answer, int readsEnd, int walkEnd) {
    if (step_ == 0) {
      file_ = static_cast<uint16_t>(Result16(answer));
      return Result16(answer) >= 0;
    }
    if (step_ < readsEnd) {
      // Step 2 checks bytes 200–399, so its first expected byte is DataByte(200) = 200. The answer
      // must be exactly the result word followed by 200 bytes.
      const size_t at = static_cast<size_t>(step_ - 1) * kReadSize;
      if (Result16(answer) != kReadSize || answer.size() != 2u + kReadSize) return false;
      for (size_t i = 0; i < kReadSize; ++i) {
        if (answer[2 + i] != DataByte(at + i)) return false;
      }
      return true;
    }
    if (step_ == readsEnd) return Result16(answer) == 0;
    if (step_ == readsEnd + 1) {
      // Status 0 followed by a little-endian 16-bit handle.
      if (answer.size() != 3 || answer[0] != 0) return false;
      database_ = static_cast<uint16_t>(answer[1] | answer[2] << 8);
      return true;
    }
    if (step_ < walkEnd) {
      // Step readsEnd+2 expects index 0, which is key 7. The next step expects index 1, which is
      // key 10. An answer is a zero status byte followed by the whole record, whose first four
      // bytes are the key.
      const uint32_t index = static_cast<uint32_t>(step_ - readsEnd - 2);
      return answer.size() == 1u + kRecordSize && answer[0] == 0 && U32At(answer, 1) == KeyOf(index);
    }
    // A close answers with a single zero byte and nothing more.
    return answer == Bytes{0};
  }

  const Plan& plan_;
  Caller& caller_;
  int round_ = 0;
  int step_ = 0;
  uint16_t file_ = 0;
  uint16_t database_ = 0;
};

}  // namespace

bool PrepareFolder(const std::filesystem::path& folder) {
  {
    // The inner scope closes the stream, so the data file is complete before the database work
    // starts.
    std::ofstream data(folder / kDataFile, std::ios::binary);
    for (size_t i = 0; i < kDataSize; ++i) data.put(static_cast<char>(DataByte(i)));
  }
  const std::string name = (folder / kDatabaseFile).string();
  uint16_t key = 0, handle = 0;
  // The chain stops at the first failing call. Because the open comes last, no handle is left open
  // on that path.
  if (OKVCreateFile(name.c_str(), OKV_OPEN_FLAGS_DEFAULT, kRecordSize, 0, nullptr, "load", 1) != OKV_SUCCESS ||
      OKVCreateKey(name.c_str(), OKV_KEY_UNSIGNED, 0, 4, &key) != OKV_SUCCESS ||
      OKVFinalizeCreate(name.c_str()) != OKV_SUCCESS || OKVOpenFile(name.c_str(), 1, &handle) != OKV_SUCCESS) {
    return false;
  }
  OKVSetSafeWrites(handle, 0);
  bool written = true;
  // Inserted from the highest key down, so that the walk's order is the engine's doing.
  for (uint32_t i = kRecordCount; i-- > 0;) {
    uint8_t record[kRecordSize] = {};
    const uint32_t value = KeyOf(i);
    // The key goes in little-endian at bytes 0–3, the layout U32At reads back. For i=0 the bytes
    // are 07 00 00 00.
    for (int b = 0; b < 4; ++b) record[b] = static_cast<uint8_t>(value >> (8 * b));
    // After the first failed insert, && skips the rest.
    written = written && OKVCreateRec(handle, record) == OKV_SUCCESS;
  }
  // The file is closed even after a failed insert. Success needs both the close and every insert.
  return OKVCloseFile(handle) == OKV_SUCCESS && written;
}

Figures Run(const Plan& plan) {
  std::vector<std::unique_ptr<Caller>> callers;
  Figures total;
  for (int i = 0; i < plan.callers; ++i) {
    // Every caller connects before any thread starts, so all the connections are open at once.
    // Node numbers wrap: caller 0 is 1, caller 254 is 255, caller 255 is 1 again.
    callers.push_back(std::make_unique<Caller>(plan.port, static_cast<uint8_t>(1 + i % 255), plan.serverNode));
    if (callers.back()->connected()) ++total.connected;
  }
  // Each thread counts into its own slot, so no counter is shared. The slots are summed after the
  // join.
  std::vector<Figures> perThread(static_cast<size_t>(plan.threads));
  std::vector<double> slowest(static_cast<size_t>(plan.threads), 0.0);
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < plan.threads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Script> scripts;
      // Callers are dealt round-robin: thread t takes t, t + threads and so on. With 5 threads and
      // 255 callers that is 51 each.
      for (size_t i = static_cast<size_t>(t); i < callers.size(); i += static_cast<size_t>(plan.threads)) {
        scripts.emplace_back(plan, *callers[i]);
      }
      for (bool anyLeft = true; anyLeft;) {
        anyLeft = false;
        // Step comes before ||, so every script advances each pass even once anyLeft is true. This
        // interleaves one request per caller per pass.
        for (Script& script : scripts) anyLeft = script.Step(perThread[t], slowest[t]) || anyLeft;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The time covers only the scripted requests, not the connecting.
  total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (size_t t = 0; t < perThread.size(); ++t) {
    total.requests += perThread[t].requests;
    total.unanswered += perThread[t].unanswered;
    total.wrong += perThread[t].wrong;
    total.slowestMs = std::max(total.slowestMs, slowest[t]);
  }
  return total;
}

}  // namespace trk::tqpfs::load
