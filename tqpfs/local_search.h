// Directory searches on this machine: the open searches of one process (the
// library's) or of one serving node, each under a find handle.
//
// A search path is a folder part and a name pattern after the last '/'; the
// pattern takes '*' (any run of characters) and '?' (one character), matched
// without regard to case, and "*.*" matches every name. "." and ".." are not
// entries. A search takes only entries that pass its flags (PassesSearchFlags).
//
// Not thread-safe: the library runs it under its machine-wide mutex, the
// serving node on its one thread.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tqpfs/confine.h"

namespace trk::tqpfs {

inline constexpr size_t kMaxOpenSearches = 64;
inline constexpr size_t kLongNameLimit = 223;
inline constexpr size_t kShortNameLimit = 12;

// A found entry; the name is cut to kLongNameLimit characters.
struct FoundEntry {
  uint32_t attributes = 0;
  uint32_t lastWriteTime = 0;
  uint32_t size = 0;
  std::string name;
};

// Search flags 0x10 take directories, 0x8000 other entries; when the flags
// carry any of read-only, hidden, system or archive (0x27) and the entry has
// any of them, the two must share one.
bool PassesSearchFlags(uint32_t flags, uint32_t attributes);

bool MatchesPattern(std::string_view pattern, std::string_view name);

enum class SearchResult { kFound, kNothing, kUnknownHandle, kNoRoom };

class SearchList {
 public:
  // The status of the entry `name` of the searched folder `folder`; false
  // leaves the entry out. The serving node follows a link only beneath its
  // folder; by default links are followed.
  using EntryStatus = std::function<bool(int folder, const std::string& name, struct stat* status)>;

  explicit SearchList(size_t limit = kMaxOpenSearches) : limit_(limit) {}

  // Starts a search in `folder` (empty: the current folder) for `pattern`.
  // Found: the search stays open under `*handle`. Nothing found: no search stays.
  SearchResult First(const std::string& folder, std::string_view pattern, uint32_t flags, int32_t* handle,
                     FoundEntry* entry);
  // The same in a folder already opened for reading, which the search takes.
  SearchResult FirstIn(UniqueFd folder, std::string_view pattern, uint32_t flags, int32_t* handle,
                       FoundEntry* entry, EntryStatus status = {});
  // Nothing more: the search stays open until closed.
  SearchResult Next(int32_t handle, FoundEntry* entry);
  bool Close(int32_t handle);
  void CloseAll();
  size_t size() const { return searches_.size(); }

 private:
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  struct Search {
    std::unique_ptr<DIR, DirCloser> dir;
    std::string pattern;
    uint32_t flags = 0;
    EntryStatus status;
  };
  bool Advance(Search& search, FoundEntry* entry);
  int32_t NewHandle() const;

  size_t limit_;
  std::map<int32_t, Search> searches_;  // in ascending order of handle
  int32_t lastHandle_ = 0;
};

}  // namespace trk::tqpfs
