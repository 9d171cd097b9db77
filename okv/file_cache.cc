// A handle's kept descriptor and pages; see file_cache.h.
#include "okv/file_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "okv/okv.h"

namespace okv {

namespace {

size_t keptDescriptors = 0;

constexpr size_t kMaxPages = FileCache::kMaxBytes / FileCache::kPageSize;

}  // namespace

FileCache::~FileCache() { Drop(); }

bool FileCache::StillShows(const std::string& name, bool forWriting) {
  if (fd_ < 0) return false;
  struct stat status {};
  const bool same = trusted_ && (!forWriting || writable_) && ::stat(name.c_str(), &status) == 0 &&
                    FileIdentity::Of(status) == identity_ && ChangeGeneration(identity_) == generation_ &&
                    HolderDeaths() == deaths_;
  if (!same) {
    Drop();
    return false;
  }
  fileSize_ = identity_.size;
  return true;
}

int FileCache::TakeDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  --keptDescriptors;
  return fd;
}

void FileCache::Restart(uint64_t size) {
  Drop();
  fileSize_ = size;
}

void FileCache::Keep(DiskFile& file, bool writable, bool unchangedSinceShown) {
  FileIdentity now = identity_;
  if ((!unchangedSinceShown && !file.PublishChanges(&now)) || keptDescriptors >= kMaxKeptDescriptors) {
    Drop();
    file.Close();
    return;
  }
  fd_ = file.Release();
  ++keptDescriptors;
  if (now.device != trustDevice_) {
    trust_ = StatTrustOf(fd_);
    trustDevice_ = now.device;
  }
  writable_ = writable;
  identity_ = now;
  fileSize_ = now.size;
  generation_ = ChangeGeneration(now);
  deaths_ = HolderDeaths();
  trusted_ = ChangesAreWatched() &&
             (trust_ == StatTrust::kEveryChange || (trust_ == StatTrust::kSettledChanges && ChangeTimeIsSettled(now)));
  if (!trusted_) ForgetPages();
}

void FileCache::Drop() {
  ForgetPages();
  CloseDescriptor();
  trusted_ = false;
}

void FileCache::CloseDescriptor() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  --keptDescriptors;
}

void FileCache::ForgetPages() {
  pages_.clear();
  useOrder_.clear();
}

FileCache::Page* FileCache::Find(uint64_t number) {
  const auto found = pages_.find(number);
  if (found == pages_.end()) return nullptr;
  Page* page = found->second.get();
  useOrder_.splice(useOrder_.begin(), useOrder_, page->use);
  return page;
}

void FileCache::Forget(uint64_t number) {
  const auto found = pages_.find(number);
  if (found == pages_.end()) return;
  useOrder_.erase(found->second->use);
  pages_.erase(found);
}

uint8_t FileCache::Load(const DiskFile& file, uint64_t number, Page** page) {
  if ((*page = Find(number)) != nullptr) return OKV_SUCCESS;
  if (pages_.size() >= kMaxPages) Forget(useOrder_.back());
  auto fresh = std::make_unique<Page>();
  const uint64_t start = number * kPageSize;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPageSize, fileSize_ - start));
  if (const uint8_t rc = file.ReadSomeAt(start, fresh->bytes, wanted, &fresh->length)) return rc;
  useOrder_.push_front(number);
  fresh->use = useOrder_.begin();
  *page = fresh.get();
  pages_.emplace(number, std::move(fresh));
  return OKV_SUCCESS;
}

uint8_t FileCache::Read(const DiskFile& file, uint64_t offset, void* buffer, size_t count, size_t* got) {
  *got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (*got < count && offset + *got < fileSize_) {
    const uint64_t at = offset + *got;
    Page* page = nullptr;
    if (const uint8_t rc = Load(file, at / kPageSize, &page)) return rc;
    const size_t within = static_cast<size_t>(at % kPageSize);
    if (within >= page->length) break;  // the file was shorter than it looked
    const size_t n = std::min(count - *got, page->length - within);
    std::memcpy(out + *got, page->bytes + within, n);
    *got += n;
  }
  return OKV_SUCCESS;
}

void FileCache::Wrote(uint64_t offset, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uint64_t end = offset + bytes.size();
  // A write that leaves a gap behind the old end makes the bytes between
  // zeros the page of the old end does not hold.
  if (offset > fileSize_ && fileSize_ % kPageSize != 0) Forget(fileSize_ / kPageSize);
  for (uint64_t number = offset / kPageSize; number * kPageSize < end; ++number) {
    const auto found = pages_.find(number);
    if (found == pages_.end()) continue;
    Page& page = *found->second;
    const uint64_t start = number * kPageSize;
    const size_t from = static_cast<size_t>(std::max(offset, start) - start);
    const size_t to = static_cast<size_t>(std::min(end, start + kPageSize) - start);
    if (from > page.length) {
      Forget(number);
      continue;
    }
    std::memcpy(page.bytes + from, bytes.data() + (start + from - offset), to - from);
    page.length = std::max(page.length, to);
  }
  fileSize_ = std::max(fileSize_, end);
}

void FileCache::SetLength(uint64_t length) {
  if (length > fileSize_ && fileSize_ % kPageSize != 0) Forget(fileSize_ / kPageSize);
  for (auto it = pages_.begin(); it != pages_.end();) {
    const uint64_t start = it->first * kPageSize;
    if (start >= length) {
      useOrder_.erase(it->second->use);
      it = pages_.erase(it);
      continue;
    }
    it->second->length = std::min<uint64_t>(it->second->length, length - start);
    ++it;
  }
  fileSize_ = length;
}

}  // namespace okv
