// Copying a whole file so that a reader never meets half of it: the copy is
// written beside its destination under a temporary name, flushed to disk,
// renamed over the destination, and the folder is flushed. A failed copy
// leaves the destination as it was and no temporary file behind.
#pragma once

#include <string>

namespace trk::office {

struct CopyResult {
  // Changing: set by callers that found the source changed while it was copied.
  enum class Stage { Done, OpenSource, CreateDestination, Write, Changing };
  Stage stage = Stage::Done;
  int error = 0;  // errno of the failing step
  bool ok() const { return stage == Stage::Done; }
  std::string ErrorText() const;
};

// Copies in blocks of 4096 bytes.
CopyResult CopyFileWhole(const std::string& source, const std::string& destination);

bool FileExists(const std::string& path);
// The folder part of a path, ending in '/' ("" for a bare name).
std::string FolderOf(const std::string& path);
// The name after the last '/'.
std::string NameOf(const std::string& path);
// Flushes a folder's entries to disk; false when that fails.
bool SyncFolder(const std::string& folder);

}  // namespace trk::office
