// One remote call over the TQP link; see exchange.h.
#include "tqpfs/exchange.h"

namespace trk::tqpfs {

// The link is checked before the range, and kLocalNode (0xFFFF) is reported as a bad node here.
uint8_t CheckRemoteNode(int node) {
  if (!TQPInstalled) return TQP_NOT_INSTALLED;
  if (node < 0 || node > kHighestNode) return TQP_BAD_NODE;
  return TQP_OK;
}

// The length is reset before every call so a failed call leaves no stale length. Polling stops
// after 1200 further checks, and node 0's answer is discarded.
uint8_t Exchange(int node, TQPNodeAddress* address, std::span<const uint8_t> request, Answer& answer) {
  const auto target = static_cast<uint8_t>(node);
  answer.length = 0;
  uint8_t result = TQPIPSendRequest(target, address, request.data(), static_cast<uint8_t>(request.size()),
                                    answer.bytes.data(), &answer.length);
  for (int checks = 0; result == TQP_PENDING; ++checks) {
    if (checks == kMaxPendingChecks) return TQP_NO_ANSWER;
    answer.length = 0;
    result = TQPIPCheckRequest(target, address, answer.bytes.data(), &answer.length);
  }
  if (node == 0) answer.length = 0;
  return result;
}

}  // namespace trk::tqpfs
