// The serving side's exchange rules on a scripted serial line: answers per
// caller, repeated requests answered from the saved copy without being carried
// out twice, aborts and checks, and a reset that starts a caller afresh.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tqpfs/serving_link.h"

namespace trk::tqpfs {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kOwnNode = 2;

// A line that delivers the frames given, records what is sent, and stops the
// service when it has nothing more to deliver.
class ScriptedLine : public tqp::Transport {
 public:
  explicit ScriptedLine(std::atomic<bool>& stop) : stop_(stop) {}

  void Request(uint8_t source, uint8_t controlByte, const FieldWriter& request) {
    tqp::FrameBuffer frame;
    const uint16_t length = tqp::TQPBuildFrame(frame, source, kOwnNode, controlByte, request.bytes());
    incoming_.emplace_back(frame.begin(), frame.begin() + length);
  }
  uint8_t TQPSendMessage(const TQPNodeAddress*, std::span<const uint8_t> frame, uint8_t node) override {
    tqp::ParsedFrame parsed;
    tqp::DataBuffer data{};
    EXPECT_TRUE(tqp::TQPParseFrame(frame, node, parsed, &data));
    sent_.push_back({parsed.control, Bytes(data.begin(), data.begin() + parsed.length)});
    return TQP_OK;
  }
  uint8_t TQPGetMessage(TQPNodeAddress*, uint16_t& rawLength, uint8_t, tqp::FrameBuffer& raw,
                        const tqp::Deadline&) override {
    if (incoming_.empty()) {
      stop_ = true;
      return TQP_NO_ANSWER;
    }
    rawLength = static_cast<uint16_t>(incoming_.front().size());
    std::copy(incoming_.front().begin(), incoming_.front().end(), raw.begin());
    incoming_.pop_front();
    return TQP_OK;
  }
  uint32_t AnswerWindowMs() const override { return 10; }

  struct Sent {
    uint8_t control;
    Bytes data;
  };
  const std::vector<Sent>& sent() const { return sent_; }

 private:
  std::atomic<bool>& stop_;
  std::deque<Bytes> incoming_;
  std::vector<Sent> sent_;
};

FieldWriter Req(Op op) {
  FieldWriter out;
  out.U8(static_cast<uint8_t>(op));
  return out;
}

FieldWriter Create(const char* name) {
  FieldWriter create = Req(Op::kCreat);
  create.U16(0x180).Text(name);
  return create;
}

FieldWriter Close(uint16_t handle) {
  FieldWriter close = Req(Op::kClose);
  close.U16(handle);
  return close;
}

Bytes Result16(int value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

TEST(ServeSerialLineTest, AnswersEachCallerByTheExchangeRules) {
  tqp::testing::WorkFolder work;
  std::filesystem::create_directory(work.path() / "served");
  FileServer server(*ServedFolder::Open((work.path() / "served").string()), ServerOptions{});
  std::atomic<bool> stop{false};
  ScriptedLine line(stop);
  line.Request(5, 0x02, Create("a"));  // handle 3
  line.Request(5, 0x01, Create("b"));  // handle 4
  line.Request(5, 0x01, Create("b"));  // a repeat: the saved answer again
  line.Request(5, 0x00, Create("c"));  // handle 5: the repeat opened nothing
  line.Request(6, 0x02, Close(3));     // another caller's handle
  line.Request(5, 0x09, Req(Op::kRead));   // an abort
  line.Request(5, 0x04, Req(Op::kRead));   // a check: nothing pending, no answer
  line.Request(5, 0x82, Close(3));     // a response is no request
  line.Request(5, 0x02, Close(3));     // the reset: a new session without the old handles
  ServeSerialLine(line, server, ServingOptions{.ownNode = kOwnNode}, stop);

  const std::vector<ScriptedLine::Sent>& sent = line.sent();
  ASSERT_EQ(sent.size(), 7u);
  const struct {
    uint8_t control;
    Bytes data;
  } expected[] = {
      {0x82, Result16(3)}, {0x81, Result16(4)}, {0x81, Result16(4)},  {0x80, Result16(5)},
      {0x82, Result16(-1)}, {0x89, {}},        {0x82, Result16(-1)},
  };
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].control, expected[i].control) << "answer " << i;
    EXPECT_EQ(sent[i].data, expected[i].data) << "answer " << i;
  }
}

}  // namespace
}  // namespace trk::tqpfs
