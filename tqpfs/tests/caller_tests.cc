// tqpfsd under callers that misbehave, over loopback TCP with raw frames: a
// caller's handles, searches and current folder are its own and go when its
// connection goes; a slow or silent caller delays nobody; silent connections
// neither lock others out nor stay forever; every node number can be
// connected and served at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "okv/okv.h"
#include "tests/test_support.h"
#include "tqpfs/fields.h"
#include "tqpfs/request.h"
#include "tqpfs/tqpfs.h"

namespace trk::tqpfs::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using tqp::testing::Child;
using tqp::testing::RawPartner;
using tqp::testing::WorkFolder;

// The daemon is started with this node number, and every request frame is addressed to it.
constexpr uint8_t kServerNode = 2;
constexpr int kAnswerWithinMs = 1000;

FieldWriter Req(Op op) {
  FieldWriter out;
  out.U8(static_cast<uint8_t>(op));
  return out;
}

// Reads a little-endian signed 16-bit result, for example {0xFF, 0xFF} gives -1 and {3, 0} gives
// 3, and returns -1000 for a missing or short answer, so that a failure answer of -1 can be told
// apart from no answer.
int Result16(const std::optional<Bytes>& answer) {
  return answer && answer->size() >= 2 ? static_cast<int16_t>((*answer)[0] | (*answer)[1] << 8) : -1000;
}

// One node speaking raw frames on its own connection, as a register would.
class Caller {
 public:
  Caller(int port, uint8_t node) : partner_(tqp::testing::ConnectLoopback(port), node) {}

  // control_ moves on only after an answer, so after an unanswered request the next one carries
  // the same control byte.
  std::optional<Bytes> Ask(const FieldWriter& request, int timeoutMs = kAnswerWithinMs) {
    partner_.SendFrame(kServerNode, control_, Bytes(request.bytes().begin(), request.bytes().end()));
    std::optional<tqp::testing::RawFrame> answer = partner_.ReadFrame(timeoutMs);
    if (!answer) return std::nullopt;
    control_ = control_ == 1 ? 0 : 1;  // 2 (reset), then 1, 0, 1 ...
    return answer->data;
  }
  int AskResult(const FieldWriter& request) { return Result16(Ask(request)); }
  // Opens read-only with mode 0x180 and returns the handle, or -1 when refused.
  int Open(const std::string& path) {
    FieldWriter open = Req(Op::kOpen);
    open.U16(TQP_O_RDONLY).U16(0x180).Text(path);
    return AskResult(open);
  }
  RawPartner& partner() { return partner_; }
  // Whether the server closed this connection within `waitMs`.
  bool ClosedWithin(int waitMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (Clock::now() < until) {
      pollfd watch{partner_.fd(), POLLIN, 0};
      if (::poll(&watch, 1, 100) > 0) {
        uint8_t byte = 0;
        if (::read(partner_.fd(), &byte, 1) <= 0) return true;
      }
    }
    return false;
  }

 private:
  RawPartner partner_;
  uint8_t control_ = 2;
};

class CallerTest : public ::testing::Test {
 protected:
  // Launches tqpfsd on a fresh served folder and a free port with any extra options, then waits up
  // to 5 s for its "ready" line.
  void Start(const std::vector<std::string>& options = {}) {
    served_ = work_.path() / "served";
    std::filesystem::create_directories(served_);
    port_ = tqp::testing::FreeTcpPort();
    std::vector<std::string> arguments = {TQPFSD_PATH, "--folder", served_.string(), "--node",
                                          std::to_string(kServerNode), "--tcp", std::to_string(port_)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    server_ = Child(arguments, {}, true);
    ASSERT_EQ(server_.ReadLine(5000), std::optional<std::string>("ready"));
  }
  std::unique_ptr<Caller> Connect(uint8_t node) { return std::make_unique<Caller>(port_, node); }

  WorkFolder work_;
  std::filesystem::path served_;
  int port_ = 0;
  Child server_;
};

TEST_F(CallerTest, HandlesSearchesAndTheCurrentFolderBelongToTheirCaller) {
  Start();
  Caller owner(port_, 10), other(port_, 11);
  FieldWriter create = Req(Op::kCreat);
  create.U16(0x180).Text("mine.dat");
  const int file = owner.AskResult(create);
  ASSERT_GE(file, 0);
  // Each operation on a handle number opened by another caller must get the file failure answer.
  for (Op op : {Op::kCommit, Op::kEof, Op::kClose}) {
    FieldWriter onHandle = Req(op);
    onHandle.U16(static_cast<uint16_t>(file));
    EXPECT_EQ(other.AskResult(onHandle), -1) << "another caller's file handle, op " << int(op);
  }
  FieldWriter close = Req(Op::kClose);
  close.U16(static_cast<uint16_t>(file));
  EXPECT_EQ(owner.AskResult(close), 0) << "still open for its owner";

  FieldWriter makeDir = Req(Op::kMakeDir);
  makeDir.Text("sub");
  ASSERT_EQ(owner.AskResult(makeDir), 0);
  FieldWriter changeDir = Req(Op::kChangeDir);
  changeDir.Text("sub");
  ASSERT_EQ(owner.AskResult(changeDir), 0);
  FieldWriter createDeep = Req(Op::kCreat);
  createDeep.U16(0x180).Text("deep.dat");
  ASSERT_GE(owner.AskResult(createDeep), 0);
  EXPECT_TRUE(std::filesystem::exists(served_ / "sub/deep.dat"));
  // deep.dat exists only beneath sub, which is the owner's current folder and not the other
  // caller's.
  EXPECT_EQ(other.Open("deep.dat"), -1) << "the other caller is still at the top";
  FieldWriter getDir = Req(Op::kGetDir);
  getDir.U8(0);
  // A result of 0 followed by an empty text for the top folder, or by "sub" for the owner.
  EXPECT_EQ(other.Ask(getDir), (Bytes{0, 0, 0}));
  EXPECT_EQ(owner.Ask(getDir), (Bytes{0, 0, 's', 'u', 'b', 0}));

  FieldWriter first = Req(Op::kFirst);
  first.U32(TQP_FIND_FILES).Text("*");
  const std::optional<Bytes> found = owner.Ask(first);
  // The 4 bytes after the 2-byte result are the search handle, and more than 6 bytes means an
  // entry followed it.
  ASSERT_TRUE(found && found->size() > 6 && Result16(found) == 0);
  FieldWriter next = Req(Op::kNext);
  next.Bytes({found->data() + 2, 4});
  EXPECT_EQ(other.AskResult(next), -1) << "another caller's search";
  FieldWriter closeFind = Req(Op::kCloseFind);
  closeFind.Bytes({found->data() + 2, 4});
  EXPECT_EQ(other.AskResult(closeFind), -1);
  EXPECT_EQ(owner.AskResult(closeFind), 0);

  FieldWriter createDatabase = Req(Op::kOkvCreateFile);
  createDatabase.U16(OKV_OPEN_FLAGS_DEFAULT).U16(8).U8(0).Zeros(32).PaddedText("", 32).U16(1).Text("k.okv");
  ASSERT_EQ(owner.Ask(createDatabase), Bytes{0});
  FieldWriter finalize = Req(Op::kOkvFinalizeCreate);
  finalize.Text("k.okv");
  ASSERT_EQ(owner.Ask(finalize), Bytes{0});
  FieldWriter openDatabase = Req(Op::kOkvOpenFile);
  openDatabase.U8(1).Text("k.okv");
  const std::optional<Bytes> opened = owner.Ask(openDatabase);
  // The answer is a result byte followed by the 2-byte database handle.
  ASSERT_TRUE(opened && opened->size() == 3 && (*opened)[0] == 0);
  FieldWriter info = Req(Op::kOkvFileInfo);
  info.Bytes({opened->data() + 1, 2});
  EXPECT_EQ(other.Ask(info), Bytes{OKV_PARAMETER}) << "another caller's database handle";
  const std::optional<Bytes> own = owner.Ask(info);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->size(), 84u);
}

// Opens files and starts searches until the server refuses, and leaves without closing any.
struct Held {
  int files = 0;
  int searches = 0;
};
// Opens and searches until refused, capped at 300 and 100 so the loop ends even without limits,
// and leaves everything open.
Held TakeAllYouCan(Caller& caller) {
  Held held;
  while (held.files < 300 && caller.Open("data.dat") >= 0) ++held.files;
  FieldWriter first = Req(Op::kFirst);
  first.U32(TQP_FIND_FILES).Text("*");
  while (held.searches < 100 && Result16(caller.Ask(first)) == 0) ++held.searches;
  return held;
}

TEST_F(CallerTest, ACallerThatLeavesWithoutClosingFreesWhatItHeld) {
  Start();
  std::ofstream(served_ / "data.dat") << "data";
  auto first = Connect(20);
  const Held before = TakeAllYouCan(*first);
  EXPECT_GT(before.files, 0);
  EXPECT_GT(before.searches, 0);
  // Destroying the Caller closes its socket, which should end its session on the server.
  first.reset();
  for (int round = 0; round < 3; ++round) {
    auto again = Connect(20);
    const Held after = TakeAllYouCan(*again);
    // Equal counts in each round show that nothing left open by an earlier connection of node 20
    // reduces what a new one gets.
    EXPECT_EQ(after.files, before.files) << "round " << round;
    EXPECT_EQ(after.searches, before.searches) << "round " << round;
  }
  // A node that calls in again before its old connection has gone (a register
  // restarted without closing) takes the place of the old one.
  auto stale = Connect(21);
  const Held stalePart = TakeAllYouCan(*stale);
  auto fresh = Connect(21);
  const Held freshPart = TakeAllYouCan(*fresh);
  EXPECT_EQ(freshPart.files, stalePart.files);
  EXPECT_EQ(freshPart.searches, stalePart.searches);
  EXPECT_TRUE(stale->ClosedWithin(2000)) << "the older connection of the node is closed";
}

// A caller with a well-behaved pace gets every answer within its time-out.
void ExpectEveryAnswerInTime(Caller& caller, int requests) {
  FieldWriter product = Req(Op::kProductInformation);
  for (int i = 0; i < requests; ++i) {
    const auto start = Clock::now();
    const std::optional<Bytes> answer = caller.Ask(product);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_TRUE(answer) << "request " << i << " unanswered";
    EXPECT_LT(took, kAnswerWithinMs) << "request " << i;
  }
}

// Three callers each send one byte of a valid frame every 500 ms, cycling forever, while a fourth
// must have every answer within a second.
TEST_F(CallerTest, ASlowSenderDelaysNobody) {
  Start({"--timeout", "1000"});
  std::atomic<bool> done{false};
  std::vector<std::thread> slowSenders;
  for (uint8_t node = 30; node < 33; ++node) {
    slowSenders.emplace_back([this, node, &done] {
      Caller slow(port_, node);
      tqp::FrameBuffer wire;
      const FieldWriter product = Req(Op::kProductInformation);
      // The frame is built with control 2 and the sender's own node as its source.
      const uint16_t length = tqp::TQPBuildFrame(wire, node, kServerNode, 2, product.bytes());
      for (uint16_t i = 0; !done; i = static_cast<uint16_t>((i + 1) % length)) {
        slow.partner().SendBytes({wire[i]});
        // The pause is made of 100 ms steps that check done, so the join below does not wait long.
        for (int pause = 0; pause < 5 && !done; ++pause) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  // Gives the slow senders time to connect and start trickling before the good caller arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Caller good(port_, 40);
  ExpectEveryAnswerInTime(good, 10);
  done = true;
  for (std::thread& sender : slowSenders) sender.join();
}

TEST_F(CallerTest, SilentConnectionsNeitherLockOthersOutNorStay) {
  Start({"--idle-timeout", "2"});
  std::vector<std::unique_ptr<Caller>> silent;
  // 300 connections that never send anything, with node numbers cycling through 1 to 255.
  for (int i = 0; i < 300; ++i) silent.push_back(Connect(static_cast<uint8_t>(1 + i % 255)));
  // Connected after all the silent ones, this caller must still be served in time.
  Caller good(port_, 50);
  ExpectEveryAnswerInTime(good, 5);
  // A connection that dribbles bytes but never completes a frame is no better than a silent one.
  Caller dribbling(port_, 51);
  const auto start = Clock::now();
  bool closed = false;
  while (!closed && Clock::now() - start < std::chrono::seconds(5)) {
    dribbling.partner().SendBytes({0x7E});
    ExpectEveryAnswerInTime(good, 1);
    // Each round waits up to 300 ms for the server to close the dribbling connection, and the loop
    // gives up after 5 s.
    closed = dribbling.ClosedWithin(300);
  }
  EXPECT_TRUE(closed) << "closed after the idle time-out";
  // The last silent connection is also gone by now.
  EXPECT_TRUE(silent.back()->ClosedWithin(1000));
}

TEST_F(CallerTest, EveryNodeNumberIsConnectedAndServedAtOnce) {
  Start();
  std::ofstream(served_ / "data.dat") << "data";
  std::vector<std::unique_ptr<Caller>> callers;
  // One connection for every node number from 1 to 255, all open at once.
  for (int node = 1; node <= 255; ++node) callers.push_back(Connect(static_cast<uint8_t>(node)));
  // Each loop stops at the first caller left without an answer, to stay short when it fails.
  int answered = 0;
  while (answered < 255 && callers[answered]->Open("data.dat") == 3) ++answered;
  EXPECT_EQ(answered, 255) << "each caller's first file is its handle 3";
  FieldWriter read = Req(Op::kRead);
  // Reads 4 bytes from handle 3, whose answer should be a count of 4 followed by "data".
  read.U16(3).U16(4);
  answered = 0;
  while (answered < 255 && callers[answered]->Ask(read) == Bytes({4, 0, 'd', 'a', 't', 'a'})) ++answered;
  EXPECT_EQ(answered, 255);
}

}  // namespace
}  // namespace trk::tqpfs::testing
