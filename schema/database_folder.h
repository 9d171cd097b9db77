// The one rule for a database folder named on a command line or by a caller.
//
// Contract: the result is ready for file names to be appended. A '/' is added
// when missing; an empty text names the current folder and stays empty (file
// names alone). Apply it once, where the folder enters a program; code behind
// that point appends file names without looking again.
// Header only.
#pragma once

#include <string>
#include <string_view>

namespace trk::schema {

inline std::string DatabaseFolder(std::string_view given) {
  std::string folder(given);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace trk::schema
