// Reading the tables of docs/file-formats.md in tests: the tests hold the
// code's tables (layouts, key tables, request layouts) to what the document
// says, so the two cannot drift apart.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace trk::doctables {

inline std::vector<std::string> ReadLines(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The trimmed cells of a table row "| a | b | c |"; empty for a line that is no row.
inline std::vector<std::string> Cells(std::string_view line) {
  if (line.size() < 2 || line.front() != '|') return {};
  std::vector<std::string> cells;
  size_t start = 1;
  for (size_t bar; (bar = line.find('|', start)) != std::string_view::npos; start = bar + 1) {
    cells.push_back(Trim(line.substr(start, bar - start)));
  }
  return cells;
}

}  // namespace trk::doctables
