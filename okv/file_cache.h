// What a handle keeps of its data file from one call to the next: the open
// descriptor and the pages of the file it has read (at most kMaxBytes, the
// least recently used going first), together with what the file looked like
// when the last call ended.
//
// A call may use what is kept only when nothing can have changed the file
// since: the path still names the same file with the same size and times,
// its change generation and the count of dead lock holders are as they were,
// and the file system stamps times finely enough for that to mean something
// (see change_watch.h). Otherwise everything is dropped and the call opens
// the file as if nothing was kept.
//
// The call's own changes go into the kept pages as they go to the file
// (direct writes at once, journaled ones when the journal has been applied),
// so that the pages always hold what the file holds.
//
// At most kMaxKeptDescriptors descriptors are kept in a process; beyond that
// a handle keeps nothing.
//
// REQUIRES: the engine's global lock is held for every use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "okv/change_watch.h"
#include "okv/file_access.h"

namespace okv {

class FileCache {
 public:
  static constexpr size_t kPageSize = 4096;
  static constexpr size_t kMaxBytes = size_t{8} << 20;
  static constexpr size_t kMaxKeptDescriptors = 32;

  FileCache() = default;
  ~FileCache();
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // At the start of a call, after any journal beside the file was finished:
  // whether what is kept still shows the file at `name` (and, when the call
  // writes directly, was opened for writing). Drops everything when not.
  bool StillShows(const std::string& name, bool forWriting);
  // The kept descriptor, handed to the call. REQUIRES: StillShows() was true.
  int TakeDescriptor();
  uint64_t size() const { return identity_.size; }
  bool keptWritable() const { return writable_; }

  // A call that opened the file afresh, finding it `size` bytes long, starts
  // keeping pages from now on.
  void Restart(uint64_t size);
  // At the end of a call whose result leaves the file as the pages show it:
  // keeps the descriptor and records what the file looks like now, which a
  // call that found the cache true and changed nothing need not ask again.
  void Keep(DiskFile& file, bool writable, bool unchangedSinceShown);
  // Forgets every page and closes the kept descriptor.
  void Drop();

  // Reads through the pages, loading missing ones from `file`; stops at the
  // end of the file (got < count).
  uint8_t Read(const DiskFile& file, uint64_t offset, void* buffer, size_t count, size_t* got);
  // What the call wrote or cut, as it reached the file.
  void Wrote(uint64_t offset, std::span<const uint8_t> bytes);
  void SetLength(uint64_t length);

  size_t bytesKept() const { return kept_ * kPageSize; }

 private:
  struct Page {
    uint8_t bytes[kPageSize];
    size_t length = 0;  // bytes of the file held, from the page's start
    uint64_t number = 0;
    Page* newer = nullptr;  // the use order, a list threaded through the pages
    Page* older = nullptr;
  };
  Page* Find(uint64_t number);
  uint8_t Load(const DiskFile& file, uint64_t number, Page** page);
  void Forget(uint64_t number);
  void ForgetPages();
  void Unlink(Page* page);
  void MakeNewest(Page* page);
  void CloseDescriptor();

  int fd_ = -1;
  bool writable_ = false;
  StatTrust trust_ = StatTrust::kNothing;  // of the file system of device trustDevice_
  uint64_t trustDevice_ = UINT64_MAX;
  FileIdentity identity_;
  uint64_t fileSize_ = 0;  // as the pages know it, the call's own changes included
  uint64_t generation_ = 0;
  uint64_t deaths_ = 0;
  bool trusted_ = false;                      // what is kept may be used by the next call
  std::vector<std::unique_ptr<Page>> table_;  // by page number; null where nothing is kept
  size_t kept_ = 0;
  Page* newest_ = nullptr;
  Page* oldest_ = nullptr;
  std::unique_ptr<Page> spare_;  // a page let go, for the next load
};

}  // namespace okv
