// A load on a serving node over loopback TCP: many callers, each with its own
// connection and node number, all connected at once, each opening and reading
// a file and walking a database file record by record in key order. Callers
// are spread over a few threads; each thread takes its callers' requests in
// turn, so every connection has requests under way throughout.
//
// Used by a short test and by the longer load benchmark.
#pragma once

#include <cstdint>
#include <filesystem>

namespace trk::tqpfs::load {

inline constexpr char kDataFile[] = "load.dat";
inline constexpr char kDatabaseFile[] = "load.okv";
inline constexpr uint16_t kRecordSize = 64;
inline constexpr uint32_t kRecordCount = 200;

// Writes the file and the database file the callers read into `folder`.
// REQUIRES: TRK_LOCK_DIR set for the engine.
bool PrepareFolder(const std::filesystem::path& folder);

struct Plan {
  int port = 0;
  uint8_t serverNode = 2;
  int callers = 255;  // node numbers 1, 2, ...
  int rounds = 1;     // of each caller's script
  int reads = 3;      // reads of 200 bytes per round
  int walkSteps = 10; // records read after the lowest, per round
  int threads = 5;
  int answerTimeoutMs = 5000;
};

struct Figures {
  uint64_t requests = 0;
  uint64_t unanswered = 0;  // or a connection lost
  uint64_t wrong = 0;       // answered with other bytes than expected
  double seconds = 0;
  double slowestMs = 0;
  int connected = 0;        // callers connected at once
};

Figures Run(const Plan& plan);

}  // namespace trk::tqpfs::load
