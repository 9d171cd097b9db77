// dispatchgen LINES [FILE] [SEED]
//
// Writes a valid dispatch text file of LINES lines (to FILE, or to standard
// output), for benchmarks and demonstrations of TRKTQLoad.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/dispatchgen/dispatch_generator.h"

namespace {

constexpr const char* kUsage =
    "usage: dispatchgen LINES [FILE] [SEED]\n"
    "  Writes a valid dispatch text file of LINES lines (up to 100000000) to FILE, or to\n"
    "  standard output; SEED (default 1) chooses the content.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    std::printf("dispatchgen %s\n", TRK_VERSION);
    return 0;
  }
  // A first word that starts with '-' is refused, so any other option and any negative count are
  // usage errors.
  if (argc < 2 || argc > 4 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long lines = std::strtoull(argv[1], &end, 10);
  // strtoull must consume all of LINES: "12abc" and an empty word are refused, as is anything
  // above 100000000.
  if (end == argv[1] || *end != '\0' || lines > 100000000ULL) {
    std::fprintf(stderr, "dispatchgen: LINES must be a whole number up to 100000000\n");
    return 2;
  }
  // SEED is taken as strtoul reads it, without a check, so text that isn't a number gives seed 0.
  const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 1;
  if (argc > 2) {
    // Binary mode writes the generator's CRLF line ends unchanged.
    std::ofstream out(argv[2], std::ios::binary);
    if (!out) {
      std::fprintf(stderr, "dispatchgen: cannot write %s\n", argv[2]);
      return 1;
    }
    trk::tools::WriteDispatchText(out, lines, seed);
    return out.good() ? 0 : 1;
  }
  trk::tools::WriteDispatchText(std::cout, lines, seed);
  return std::cout.good() ? 0 : 1;
}
