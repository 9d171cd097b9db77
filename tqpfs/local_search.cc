// Directory searches; see local_search.h.
#include "tqpfs/local_search.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>

#include "tqpfs/local_files.h"

namespace trk::tqpfs {

namespace {

// kTakeDirectories has the same value as the directory attribute, so one mask tests both the flags
// and the entry.
constexpr uint32_t kTakeDirectories = 0x10;
constexpr uint32_t kTakeFiles = 0x8000;
constexpr uint32_t kMatchedAttributes = 0x27;  // read-only, hidden, system, archive

// ASCII letters only; every other byte compares exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Negative times become 0 and times beyond UINT32_MAX are clamped.
uint32_t ClampTime(time_t seconds) {
  if (seconds < 0) return 0;
  return static_cast<uint32_t>(std::min<long long>(seconds, UINT32_MAX));
}

}  // namespace

// Example: flags 0x8002 take files that are hidden. An entry with only archive (0x20) has a bit in
// the mask but shares none with the flags, so it fails. An entry with none of the 0x27 bits
// passes. A directory fails whenever the flags lack 0x10.
bool PassesSearchFlags(uint32_t flags, uint32_t attributes) {
  const bool directory = (attributes & kTakeDirectories) != 0;
  if (!(directory ? (flags & kTakeDirectories) : (flags & kTakeFiles))) return false;
  if ((flags & kMatchedAttributes) && (attributes & kMatchedAttributes)) {
    return (flags & attributes & kMatchedAttributes) != 0;
  }
  return true;
}

// The "*.*" shortcut also matches names with no dot, which the general loop would not. Trace of
// "a*c" against "abc": 'a' matches; '*' records starP 1 and starN 1; 'c' fails against 'b', so the
// star takes 'b' and 'c' then matches. Trailing stars match nothing, so "abc*" matches "abc".
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  // Greedy match with one backtrack point, the last '*'.
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Counts on from the last handle issued, wraps from INT32_MAX to 1 and skips handles in use, so 0
// and negatives are never issued. limit_ keeps far fewer than INT32_MAX searches open, so the loop
// ends.
int32_t SearchList::NewHandle() const {
  int32_t handle = lastHandle_;
  do {
    handle = handle == INT32_MAX ? 1 : handle + 1;
  } while (searches_.count(handle) != 0);
  return handle;
}

// readdir keeps its position inside the DIR, so Next resumes where the last call stopped. Entries
// that fail any test are skipped silently. Without a custom status, fstatat with flag 0 follows
// links. Sizes above UINT32_MAX are clamped.
bool SearchList::Advance(Search& search, FoundEntry* entry) {
  while (const dirent* found = ::readdir(search.dir.get())) {
    const std::string_view name = found->d_name;
    if (name == "." || name == ".." || !MatchesPattern(search.pattern, name)) continue;
    struct stat status {};
    const int folder = ::dirfd(search.dir.get());
    const bool known = search.status ? search.status(folder, std::string(name), &status)
                                     : ::fstatat(folder, found->d_name, &status, 0) == 0;
    if (!known) continue;
    const uint32_t attributes = AttributesOf(status, name);
    if (!PassesSearchFlags(search.flags, attributes)) continue;
    entry->attributes = attributes;
    entry->lastWriteTime = ClampTime(status.st_mtime);
    entry->size = static_cast<uint32_t>(std::min<unsigned long long>(status.st_size, UINT32_MAX));
    entry->name = std::string(name.substr(0, kLongNameLimit));
    return true;
  }
  return false;
}

// The limit is checked before opening, so a full list opens nothing. A failed open reaches FirstIn
// as an invalid descriptor and gives kNothing.
SearchResult SearchList::First(const std::string& folder, std::string_view pattern, uint32_t flags, int32_t* handle,
                               FoundEntry* entry) {
  if (searches_.size() >= limit_) return SearchResult::kNoRoom;
  UniqueFd opened(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return FirstIn(std::move(opened), pattern, flags, handle, entry);
}

SearchResult SearchList::FirstIn(UniqueFd folder, std::string_view pattern, uint32_t flags, int32_t* handle,
                                 FoundEntry* entry, EntryStatus status) {
  if (searches_.size() >= limit_) return SearchResult::kNoRoom;
  if (!folder.valid()) return SearchResult::kNothing;
  Search search;
  // The descriptor is released only after fdopendir succeeds, because from then on closedir on the
  // DIR closes it.
  search.dir.reset(::fdopendir(folder.get()));
  if (!search.dir) return SearchResult::kNothing;
  folder.release();
  search.pattern = std::string(pattern);
  search.flags = flags;
  search.status = std::move(status);
  // With no match, the search is destroyed on return, closing the directory. No handle is issued
  // and lastHandle_ is unchanged.
  if (!Advance(search, entry)) return SearchResult::kNothing;
  lastHandle_ = NewHandle();
  *handle = lastHandle_;
  searches_.emplace(lastHandle_, std::move(search));
  return SearchResult::kFound;
}

SearchResult SearchList::Next(int32_t handle, FoundEntry* entry) {
  const auto found = searches_.find(handle);
  if (found == searches_.end()) return SearchResult::kUnknownHandle;
  // kNothing leaves the search in the map; the caller must still Close it.
  return Advance(found->second, entry) ? SearchResult::kFound : SearchResult::kNothing;
}

// Returns false for an unknown handle. Erasing the search closes its DIR through DirCloser.
bool SearchList::Close(int32_t handle) { return searches_.erase(handle) != 0; }

void SearchList::CloseAll() { searches_.clear(); }

}  // namespace trk::tqpfs
