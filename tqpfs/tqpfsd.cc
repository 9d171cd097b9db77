// tqpfsd: a serving node of the remote file service. It listens on a TCP port
// or a serial port under its own node number, serves one folder, and answers
// the product information request and every request of the file and database
// service until it is stopped (SIGTERM or SIGINT). It prints "ready" once it
// listens. Setting its clock needs --allow-clock.
//
// Each caller (a TCP connection, or a node on the serial line) holds its own
// files, searches, database files and current folder, within the limits the
// options set; they are closed when its connection ends. The process raises its
// descriptor limit to what the limits need, as far as the system allows.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tqp/serial_link.h"
#include "tqp/serial_port.h"
#include "tqpfs/server.h"
#include "tqpfs/serving_link.h"

namespace {

using namespace trk::tqpfs;

// --help prints this text to stdout; a rejected command line prints it to stderr and exits with 2.
constexpr const char* kUsage =
    "usage: tqpfsd --folder DIR --node N --tcp PORT [options]\n"
    "       tqpfsd --folder DIR --node N --serial COMn: [options]\n"
    "  --folder DIR          the folder served; no request reaches outside it\n"
    "  --node N              this node's number, 1 to 255\n"
    "  --tcp PORT            listen on this TCP port\n"
    "  --serial COMn:        use this serial port (device from $TQP_COMn, else /dev/ttyS<n-1>)\n"
    "options:\n"
    "  --baud INDEX          serial speed: 0 115200, 1 57600, 2 19200, 3 9600, 4 4800, 5 2400 (default 0)\n"
    "  --timeout MS          accepted for older command lines; every wait is bounded without it\n"
    "  --retries N           accepted for older command lines; a repeated request gets its saved answer\n"
    "  --max-files N         files and database files open per caller, 1 to 1024 (default 32)\n"
    "  --max-searches N      searches open per caller, 1 to 1024 (default 16)\n"
    "  --max-connections N   TCP callers at once, 1 to 4096 (default 256); beyond them the\n"
    "                        longest-idle connection gives way\n"
    "  --idle-timeout S      close a TCP connection without a complete request for S seconds,\n"
    "                        0 never (default 60)\n"
    "  --allow-clock         let callers set this machine's clock\n";

// Messages, by name.
constexpr const char* kReady = "ready\n";
// printf formats, each filled with the folder, port or option name that failed.
constexpr const char* kNoFolder = "tqpfsd: %s is not a folder\n";
constexpr const char* kListenFailed = "tqpfsd: cannot listen on TCP port %d\n";
constexpr const char* kPortFailed = "tqpfsd: cannot open the serial port %s\n";
constexpr const char* kBadValue = "tqpfsd: bad value for %s\n";
constexpr const char* kFewDescriptors =
    "tqpfsd: only %llu descriptors for %llu callers; some opens will be refused\n";

// Descriptors beyond the callers' own: standard streams, the listening socket,
// the served folder, lock files, the engine's file and journal.
constexpr rlim_t kSpareDescriptors = 64;

// Set only by the signal handler and polled by the serving loops, which return once it is true.
std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

struct Options {
  std::string folder;
  int node = 0;
  // An optional, because port 0 is accepted: its presence, not its value, marks TCP as chosen.
  std::optional<int> tcpPort;
  std::string serialPort;
  int baud = 0;
  int timeout = 1000;
  int retries = 2;
  int maxFiles = 32;
  int maxSearches = 16;
  int maxConnections = 256;
  int idleTimeoutSeconds = 60;
  bool allowClock = false;
};

// Copies the text so strtol gets a NUL-terminated string. Rejects empty text, trailing characters
// and values out of range, so "12x" stops at 'x' and gives nullopt.
std::optional<int> NumberIn(std::string_view text, int lowest, int highest) {
  char* end = nullptr;
  const std::string copy(text);
  const long value = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end != 0 || value < lowest || value > highest) return std::nullopt;
  return static_cast<int>(value);
}

// Every option but --allow-clock takes the next argument as its value. An unknown option fails
// silently; a bad value prints its name first.
std::optional<Options> ParseArguments(int argc, char** argv) {
  Options options;
  struct NumberOption {
    std::string_view name;
    int lowest, highest;
    // A pointer to a member, so that one table fills each int field.
    int Options::*field;
  };
  static constexpr NumberOption kNumbers[] = {
      {"--node", 1, 255, &Options::node},
      {"--baud", 0, 5, &Options::baud},
      {"--timeout", 100, 65535, &Options::timeout},
      {"--retries", 0, 255, &Options::retries},
      {"--max-files", 1, 1024, &Options::maxFiles},
      {"--max-searches", 1, 1024, &Options::maxSearches},
      {"--max-connections", 1, 4096, &Options::maxConnections},
      {"--idle-timeout", 0, 86400, &Options::idleTimeoutSeconds},
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--allow-clock") {
      options.allowClock = true;
      continue;
    }
    // An option left at the end without its value rejects the whole line.
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view value = argv[++i];
    if (argument == "--folder") {
      options.folder = value;
    } else if (argument == "--serial") {
      options.serialPort = value;
    } else if (argument == "--tcp") {
      options.tcpPort = NumberIn(value, 0, 65535);
      if (!options.tcpPort) {
        // i has already moved on to the value, so argv[i - 1] is the option's name.
        std::fprintf(stderr, kBadValue, argv[i - 1]);
        return std::nullopt;
      }
    } else {
      const NumberOption* option = nullptr;
      for (const NumberOption& candidate : kNumbers) {
        if (candidate.name == argument) option = &candidate;
      }
      // An unknown name leaves option null; that yields nullopt without a message.
      const std::optional<int> number = option ? NumberIn(value, option->lowest, option->highest) : std::nullopt;
      if (!number) {
        if (option) std::fprintf(stderr, kBadValue, argv[i - 1]);
        return std::nullopt;
      }
      options.*(option->field) = *number;
    }
  }
  // True exactly when one medium is given: both, as in "--tcp 1 --serial COM1:", give true !=
  // true, which is false.
  const bool oneMedium = options.tcpPort.has_value() != !options.serialPort.empty();
  // Node 0 means --node was missing, since its range starts at 1.
  if (options.folder.empty() || options.node == 0 || !oneMedium) return std::nullopt;
  return options;
}

// Raises the soft descriptor limit to what every caller at its limits needs.
void RaiseDescriptorLimit(const Options& options) {
  // Without TCP the callers are nodes on the serial line, counted at 255.
  const rlim_t callers = options.tcpPort ? static_cast<rlim_t>(options.maxConnections) : 255;
  // With the defaults: 256 * (1 + 32 + 16) + 64 = 12608.
  const rlim_t needed =
      callers * (1 + static_cast<rlim_t>(options.maxFiles + options.maxSearches)) + kSpareDescriptors;
  rlimit limit{};
  // Nothing changes if the limit cannot be read or is already high enough.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
  // The soft limit is raised no higher than the hard one, unless that is unlimited.
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  // Capped by the hard limit, the server keeps running but warns.
  if (limit.rlim_cur < needed) {
    std::fprintf(stderr, kFewDescriptors, static_cast<unsigned long long>(limit.rlim_cur),
                 static_cast<unsigned long long>(callers));
  }
}

ServingOptions ServingOptionsOf(const Options& options) {
  ServingOptions serving;
  serving.ownNode = static_cast<uint8_t>(options.node);
  serving.limits.openFiles = static_cast<size_t>(options.maxFiles);
  serving.limits.searches = static_cast<size_t>(options.maxSearches);
  serving.maxConnections = static_cast<size_t>(options.maxConnections);
  serving.idleTimeout = std::chrono::seconds(options.idleTimeoutSeconds);
  return serving;
}

// The flush lets a reader on a pipe see "ready" at once rather than when the buffer fills.
void AnnounceReady() {
  std::fputs(kReady, stdout);
  std::fflush(stdout);
}

int ServeTcp(const Options& options, FileServer& server) {
  // A null link means the port could not be listened on; the exit code is then 1.
  const std::unique_ptr<TcpServingLink> link = TcpServingLink::Listen(*options.tcpPort, server, ServingOptionsOf(options));
  if (!link) {
    std::fprintf(stderr, kListenFailed, *options.tcpPort);
    return 1;
  }
  AnnounceReady();
  // Blocks until a signal sets stopRequested, then the process exits with 0.
  link->Run(stopRequested);
  return 0;
}

int ServeSerial(const Options& options, FileServer& server) {
  // The port name gives an index, and the index gives the device; either failing gives exit code
  // 1.
  const std::optional<uint8_t> portIndex = trk::tqp::PortIndexOfName(options.serialPort.c_str());
  trk::tqp::SerialPort port;
  const uint32_t baudRate = trk::tqp::BaudRateOfIndex(static_cast<uint8_t>(options.baud));
  if (!portIndex || !port.Open(trk::tqp::DeviceOfPort(*portIndex), baudRate)) {
    std::fprintf(stderr, kPortFailed, options.serialPort.c_str());
    return 1;
  }
  trk::tqp::NodeTable nodes;
  trk::tqp::SerialLink line(std::move(port), 0, baudRate, nodes);
  AnnounceReady();
  ServeSerialLine(line, server, ServingOptionsOf(options), stopRequested);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version count only as the first argument; anywhere else they fail parsing.
  if (argc >= 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::printf("tqpfsd %s\n", TRK_VERSION);
    return 0;
  }
  const std::optional<Options> options = ParseArguments(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The folder is checked before any handler is installed or any port opened.
  std::optional<ServedFolder> folder = ServedFolder::Open(options->folder);
  if (!folder) {
    std::fprintf(stderr, kNoFolder, options->folder.c_str());
    return 1;
  }
  // The handlers only set the flag, so the serving loop can stop in an orderly way.
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  // Writing to a closed TCP connection then returns an error rather than ending the process.
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit(*options);

  // The opened folder is moved into the server, which serves it from then on.
  FileServer server(std::move(*folder), ServerOptions{.allowClockSetting = options->allowClock});
  return options->tcpPort ? ServeTcp(*options, server) : ServeSerial(*options, server);
}
