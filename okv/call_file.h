// The data file as one engine call sees it.
//
// Every call first finishes a journal an interrupted call may have left
// beside the file, so that nothing reads a half-applied file. A reading call
// then opens the file read-only. A changing call either opens the file
// read-write and writes straight into it (safe writes off), or begins a
// journal, opens the file read-only and turns every write into a journal
// record (safe writes on). Reads always see the file as it was when
// the call began; every access names its offset, so no position is kept.
// Finish commits or aborts the journal and closes the file.
//
// A call on a handle may bring the handle's FileCache: when it still shows
// the file, the call uses its descriptor and pages instead of opening the
// file and reading it again, and a reading or direct call skips the look for
// a leftover journal (only a crashed lock holder leaves one, and a crash
// empties every cache); at the end the cache keeps what the call saw and
// changed (see file_cache.h). The results are the same either way.
//
// REQUIRES: the engine's global lock is held for the whole life of the object.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "okv/file_access.h"
#include "okv/file_cache.h"
#include "okv/journal.h"

namespace okv {

enum class CallMode { kRead, kDirectWrite, kJournaled };

class CallFile {
 public:
  CallFile() = default;
  CallFile(const CallFile&) = delete;
  CallFile& operator=(const CallFile&) = delete;

  uint8_t Open(const std::string& dataName, const std::string& journalName, CallMode mode, FileCache* cache = nullptr);
  uint64_t size() const { return size_; }
  bool writable() const { return mode_ != CallMode::kRead; }
  // Whether reads cost no system call, so that reading ahead buys nothing.
  bool cheapReads() const { return cache_ != nullptr; }

  uint8_t Read(uint64_t offset, void* buffer, size_t count) const;
  uint8_t ReadSome(uint64_t offset, void* buffer, size_t count, size_t* got) const;
  uint8_t Write(uint32_t offset, std::span<const uint8_t> bytes);
  uint8_t SetLength(uint32_t length);

  // Ends the call with result rc: commits the journal on success or aborts
  // it, and closes the data file (a close failure replaces a success, or one
  // of the listed results) or leaves it to the cache. Returns the call's
  // final result.
  uint8_t Finish(uint8_t rc, std::initializer_list<uint8_t> closeMayReplace = {});

 private:
  // A journaled change, for the cache once the journal is applied.
  struct PendingChange {
    uint32_t offset;
    std::vector<uint8_t> bytes;
    bool setLength;
  };
  uint8_t FinishUncached(uint8_t rc, std::initializer_list<uint8_t> closeMayReplace);
  bool LeavesCacheTrue(uint8_t rc) const;

  DiskFile data_;
  Journal journal_;
  CallMode mode_ = CallMode::kRead;
  uint64_t size_ = 0;
  FileCache* cache_ = nullptr;
  bool descriptorWritable_ = false;
  bool cacheWasTrue_ = false;  // the call began on what the cache kept
  std::vector<PendingChange> pending_;
};

}  // namespace okv
