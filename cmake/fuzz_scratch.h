// Scratch folders for fuzz entry points.
//
// Contract: an entry point that needs files makes one ScratchFolder per input
// inside ProcessScratch(); it is removed with all it holds when the input is
// done, so no input sees another's files and nothing is left behind. The
// process folder holds the engine's lock file (TRK_LOCK_DIR and TRK_FOLDER
// point at it) and is removed when the process exits.
//
// Folders live on the memory file system (/dev/shm) when there is one, so that
// no input waits for the disk: every engine change ends in fsync calls, which
// cost nothing there. $TRK_FUZZ_SCRATCH, when set, names the base folder
// instead (tools/fuzz.sh points it at a folder it removes after each run, so
// that even a crashed process leaves nothing behind).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace trk::fuzz {

inline std::filesystem::path ScratchBase() {
  if (const char* chosen = std::getenv("TRK_FUZZ_SCRATCH"); chosen != nullptr && *chosen != '\0') return chosen;
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

class ScratchFolder {
 public:
  // A new empty folder named <name>-XXXXXX inside `parent`.
  ScratchFolder(const std::filesystem::path& parent, std::string_view name) {
    std::string pattern = (parent / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path with a trailing '/', as the converters take their database folder.
  std::string Folder() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

// The folder of this process, made on first use.
inline const ScratchFolder& ProcessScratch() {
  static const ScratchFolder folder(ScratchBase(), "trk-fuzz");
  static const bool pointed = [] {
    ::setenv("TRK_LOCK_DIR", folder.path().c_str(), 1);
    ::setenv("TRK_FOLDER", folder.path().c_str(), 1);
    return true;
  }();
  (void)pointed;
  return folder;
}

}  // namespace trk::fuzz
