// Every node number connected at once to one serving link, each caller opening
// and reading a file and walking a database file in key order: every answer
// right and in time, and nothing left open once the callers have gone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/test_support.h"
#include "tqpfs/serving_link.h"
#include "tqpfs/tests/load_driver.h"

namespace trk::tqpfs {
namespace {

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(LoadTest, EveryNodeNumberAtOnceIsServedAndLeavesNothingOpen) {
  tqp::testing::WorkFolder work;
  const std::filesystem::path served = work.path() / "served";
  std::filesystem::create_directory(served);
  ASSERT_TRUE(load::PrepareFolder(served));
  FileServer server(*ServedFolder::Open(served.string()), ServerOptions{});
  std::unique_ptr<TcpServingLink> link = TcpServingLink::Listen(0, server, ServingOptions{.ownNode = 2});
  ASSERT_TRUE(link);
  std::atomic<bool> stop{false};
  std::thread serving([&] { link->Run(stop, std::chrono::milliseconds(20)); });
  const size_t descriptorsBefore = OpenDescriptors();

  const load::Figures figures = load::Run(load::Plan{.port = link->port()});
  EXPECT_EQ(figures.connected, 255);
  EXPECT_EQ(figures.unanswered, 0u);
  EXPECT_EQ(figures.wrong, 0u);
  EXPECT_LT(figures.slowestMs, 2000.0);
  std::printf("load: %llu requests from %d callers in %.2f s, %.0f per second, slowest answer %.1f ms\n",
              static_cast<unsigned long long>(figures.requests), figures.connected, figures.seconds,
              figures.requests / figures.seconds, figures.slowestMs);

  // The callers have gone: the link closes their connections and all they held.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (OpenDescriptors() != descriptorsBefore && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  stop = true;
  serving.join();
}

}  // namespace
}  // namespace trk::tqpfs
