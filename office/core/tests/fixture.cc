/*
 * Helpers behind the test fixture: a line lookup for the recording display, and whole-file reads
 * and writes in binary mode so bytes pass through unchanged.
 */
#include "office/core/tests/fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace trk::office::testing {

bool RecordingDisplay::Has(std::string_view line) const {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string SamplesFolder() { return TRK_SAMPLES_FOLDER; }

}  // namespace trk::office::testing
