// One call's view of its data file; see call_file.h.
#include "okv/call_file.h"

#include <unistd.h>

#include <algorithm>

#include "okv/okv.h"

namespace okv {

uint8_t CallFile::Open(const std::string& dataName, const std::string& journalName, CallMode mode, FileCache* cache) {
  mode_ = mode;
  const bool direct = mode == CallMode::kDirectWrite;
  // A journal beside a file the cache still shows can only be one a crashed
  // holder of the engine lock left, and a crash empties every cache; so a
  // call on a true cache need not look for one.
  const bool cacheTrue = mode != CallMode::kJournaled && cache != nullptr && cache->StillShows(dataName, direct);
  if (mode == CallMode::kJournaled) {
    if (const uint8_t rc = journal_.Begin(dataName, journalName)) return rc;
  } else if (!cacheTrue) {
    if (const uint8_t rc = RecoverJournal(dataName, journalName)) return rc;
  }
  if (cacheTrue || (mode == CallMode::kJournaled && cache != nullptr && cache->StillShows(dataName, direct))) {
    descriptorWritable_ = cache->keptWritable();
    const int fd = cache->TakeDescriptor();
    if (const uint8_t rc = data_.Adopt(fd, dataName)) {
      ::close(fd);
      return rc;
    }
    cache_ = cache;
    cacheWasTrue_ = true;
    size_ = cache->size();
    return OKV_SUCCESS;
  }
  const uint32_t flags = kOpenBinary | (direct ? uint32_t{kOpenReadWrite} : 0u);
  if (const uint8_t rc = data_.Open(dataName, flags)) return rc;
  if (const uint8_t rc = data_.Size(&size_)) return rc;
  descriptorWritable_ = direct;
  if (cache != nullptr && ChangesAreWatched()) {
    cache->Restart(size_);
    cache_ = cache;
  }
  return OKV_SUCCESS;
}

uint8_t CallFile::ReadSome(uint64_t offset, void* buffer, size_t count, size_t* got) const {
  if (cache_ != nullptr) return cache_->Read(data_, offset, buffer, count, got);
  return data_.ReadSomeAt(offset, buffer, count, got);
}

uint8_t CallFile::Read(uint64_t offset, void* buffer, size_t count) const {
  if (cache_ == nullptr) return data_.ReadAt(offset, buffer, count);
  size_t got = 0;
  if (const uint8_t rc = cache_->Read(data_, offset, buffer, count, &got)) return rc;
  if (got == count) return OKV_SUCCESS;
  return got == 0 ? OKV_END_OF_FILE : OKV_READ_ERROR;
}

uint8_t CallFile::Write(uint32_t offset, std::span<const uint8_t> bytes) {
  if (mode_ == CallMode::kJournaled) {
    journal_.AddWrite(offset, bytes);
    if (cache_ != nullptr) pending_.push_back({offset, {bytes.begin(), bytes.end()}, false});
    return OKV_SUCCESS;
  }
  const uint8_t rc = data_.WriteAt(offset, bytes.data(), bytes.size());
  if (rc == OKV_SUCCESS && cache_ != nullptr) cache_->Wrote(offset, bytes);
  return rc;
}

uint8_t CallFile::SetLength(uint32_t length) {
  if (mode_ == CallMode::kJournaled) {
    journal_.AddSetLength(length);
    if (cache_ != nullptr) pending_.push_back({length, {}, true});
    return OKV_SUCCESS;
  }
  const uint8_t rc = data_.SetLength(length);
  if (rc == OKV_SUCCESS && cache_ != nullptr) cache_->SetLength(length);
  return rc;
}

uint8_t CallFile::FinishUncached(uint8_t rc, std::initializer_list<uint8_t> closeMayReplace) {
  if (data_.isOpen()) {
    const uint8_t closeRc = data_.Close();
    const bool replaceable =
        rc == OKV_SUCCESS || std::find(closeMayReplace.begin(), closeMayReplace.end(), rc) != closeMayReplace.end();
    if (closeRc != OKV_SUCCESS && replaceable) rc = closeRc;
  }
  if (!journal_.active()) return rc;
  if (rc != OKV_SUCCESS) {
    journal_.Abort();
    return rc;
  }
  return journal_.Commit();
}

// Whether the file is, after the call, what the cache's pages hold: a read
// that ended on anything but a fault of the file, or a change that was made
// whole. A change stopped before its journal was applied (a test's stand-in
// for a crash) leaves the file behind the pages.
bool CallFile::LeavesCacheTrue(uint8_t rc) const {
  if (mode_ != CallMode::kRead) return rc == OKV_SUCCESS && !faults::StopBeforeApplyRequested();
  switch (rc) {
    case OKV_SUCCESS:
    case OKV_PARAMETER:
    case OKV_RECORD_NOT_FOUND:
    case OKV_NO_CURRENT_RECORD:
    case OKV_WRONG_FILE_TYPE:
      return true;
    default:
      return false;
  }
}

uint8_t CallFile::Finish(uint8_t rc, std::initializer_list<uint8_t> closeMayReplace) {
  if (cache_ == nullptr) return FinishUncached(rc, closeMayReplace);
  if (journal_.active()) {
    if (rc == OKV_SUCCESS) {
      rc = journal_.Commit();
    } else {
      journal_.Abort();
    }
  }
  if (LeavesCacheTrue(rc)) {
    for (const PendingChange& change : pending_) {
      if (change.setLength) {
        cache_->SetLength(change.offset);
      } else {
        cache_->Wrote(change.offset, change.bytes);
      }
    }
    cache_->Keep(data_, descriptorWritable_, cacheWasTrue_ && mode_ == CallMode::kRead);
    return rc;
  }
  cache_->Drop();
  const uint8_t closeRc = data_.Close();
  const bool replaceable =
      rc == OKV_SUCCESS || std::find(closeMayReplace.begin(), closeMayReplace.end(), rc) != closeMayReplace.end();
  return closeRc != OKV_SUCCESS && replaceable ? closeRc : rc;
}

}  // namespace okv
