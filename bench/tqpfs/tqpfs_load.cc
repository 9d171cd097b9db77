// Every node number at once against one tqpfsd over loopback TCP: 255 callers,
// each with its own connection, repeatedly opening and reading a file and
// walking a database file in key order (the load of tqpfs/tests/load_driver).
// It prints requests per second, the slowest answer, and tqpfsd's memory
// (resident, and its peak) and open descriptors before the callers come,
// while they are connected, and after they have gone.
//
//   tqpfs_load [ROUNDS [THREADS]]        (default 20 rounds, 5 threads)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tqpfs/tests/load_driver.h"

extern char** environ;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "tqpfs_load: %s failed\n", what);
  std::exit(1);
}

// tqpfsd serving `folder` on a free port, stopped when this goes.
class Server {
 public:
  explicit Server(const std::string& folder) {
    int out[2];
    if (::pipe(out) != 0) Fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    port_ = FreePort();
    const std::string portText = std::to_string(port_);
    const char* argv[] = {TQPFSD_PATH, "--folder", folder.c_str(), "--node", "2", "--tcp", portText.c_str(), nullptr};
    if (::posix_spawn(&pid_, TQPFSD_PATH, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      Fail("starting tqpfsd");
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char line[16] = {};
    pollfd watch{out[0], POLLIN, 0};
    if (::poll(&watch, 1, 5000) <= 0 || ::read(out[0], line, sizeof line - 1) <= 0 ||
        std::strncmp(line, "ready", 5) != 0) {
      Fail("tqpfsd start");
    }
    ::close(out[0]);
  }
  ~Server() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

  size_t Descriptors() const {
    size_t descriptors = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Proc() + "/fd")) ++descriptors;
    return descriptors;
  }

  // Resident and peak memory and open descriptors of tqpfsd now.
  std::string State() const {
    std::ifstream status(Proc() + "/status");
    std::string line, resident = "?", peak = "?";
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) resident = line.substr(6);
      if (line.rfind("VmHWM:", 0) == 0) peak = line.substr(6);
    }
    const size_t descriptors = Descriptors();
    const auto trim = [](std::string text) { return text.substr(text.find_first_not_of(" \t")); };
    return "resident " + trim(resident) + ", peak " + trim(peak) + ", " + std::to_string(descriptors) +
           " descriptors";
  }

 private:
  std::string Proc() const { return "/proc/" + std::to_string(pid_); }
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof where;
    ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    ::close(fd);
    return ntohs(where.sin_port);
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  trk::tqpfs::load::Plan plan;
  plan.rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  plan.threads = argc > 2 ? std::atoi(argv[2]) : 5;
  char pattern[] = "/tmp/tqpfs-load-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  ::setenv("TRK_LOCK_DIR", folder.c_str(), 1);
  if (!trk::tqpfs::load::PrepareFolder(folder)) Fail("preparing the folder");
  {
    Server server(folder);
    plan.port = server.port();
    std::printf("tqpfsd before:  %s\n", server.State().c_str());
    std::atomic<bool> running{true};
    size_t mostDescriptors = 0;
    std::thread sampler([&] {
      while (running) {
        mostDescriptors = std::max(mostDescriptors, server.Descriptors());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    const trk::tqpfs::load::Figures figures = trk::tqpfs::load::Run(plan);
    running = false;
    sampler.join();
    std::printf("%d callers connected at once, %d rounds each, %d threads\n", figures.connected, plan.rounds,
                plan.threads);
    std::printf("%llu requests in %.2f s: %.0f per second; slowest answer %.1f ms; %llu unanswered, %llu wrong\n",
                static_cast<unsigned long long>(figures.requests), figures.seconds,
                figures.requests / figures.seconds, figures.slowestMs,
                static_cast<unsigned long long>(figures.unanswered), static_cast<unsigned long long>(figures.wrong));
    std::printf("tqpfsd during:  at most %zu descriptors\n", mostDescriptors);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("tqpfsd after:   %s\n", server.State().c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
