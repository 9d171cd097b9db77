// A handle's kept descriptor and pages; see file_cache.h.
#include "okv/file_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "okv/okv.h"

namespace okv {

namespace {

// Counts descriptors held across all FileCache objects; Keep stops keeping new ones at
// kMaxKeptDescriptors.
size_t keptDescriptors = 0;

// Page budget of each cache; Load evicts the least recently used page beyond it.
constexpr size_t kMaxPages = FileCache::kMaxBytes / FileCache::kPageSize;

}  // namespace

FileCache::~FileCache() { Drop(); }

bool FileCache::StillShows(const std::string& name, bool forWriting) {
  if (fd_ < 0) return false;
  struct stat status {};
  // The kept state is reused only if it was trusted, allows writing when that is asked, and the
  // name still stats to the same identity with an unchanged change generation and holder-death
  // count.
  const bool same = trusted_ && (!forWriting || writable_) && ::stat(name.c_str(), &status) == 0 &&
                    FileIdentity::Of(status) == identity_ && ChangeGeneration(identity_) == generation_ &&
                    HolderDeaths() == deaths_;
  // Any mismatch drops both pages and descriptor, so the caller has to open the file afresh.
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
  // The count drops unconditionally, so it stays right only when a descriptor is held.
  --keptDescriptors;
  return fd;
}

void FileCache::Restart(uint64_t size) {
  Drop();
  fileSize_ = size;
}

void FileCache::Keep(DiskFile& file, bool writable, bool unchangedSinceShown) {
  FileIdentity now = identity_;
  // unchangedSinceShown reuses the identity from the last check instead of stating again. If the
  // changes cannot be published or the descriptor cap is reached, nothing is kept and the file is
  // closed.
  if ((!unchangedSinceShown && !file.PublishChanges(&now)) || keptDescriptors >= kMaxKeptDescriptors) {
    Drop();
    file.Close();
    return;
  }
  fd_ = file.Release();
  ++keptDescriptors;
  // The stat trust is probed only when the device differs from the last one probed.
  if (now.device != trustDevice_) {
    trust_ = StatTrustOf(fd_);
    trustDevice_ = now.device;
  }
  writable_ = writable;
  identity_ = now;
  fileSize_ = now.size;
  generation_ = ChangeGeneration(now);
  deaths_ = HolderDeaths();
  // Pages are trusted only while changes are watched and the device's stat trust vouches for every
  // change, or for settled ones when the change time has settled.
  trusted_ = ChangesAreWatched() &&
             (trust_ == StatTrust::kEveryChange || (trust_ == StatTrust::kSettledChanges && ChangeTimeIsSettled(now)));
  // The descriptor is still kept, but StillShows will refuse it later because trusted_ is false.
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
  table_.clear();
  kept_ = 0;
  newest_ = oldest_ = nullptr;
}

// Pages form a list running from newest_ through the older links; a null neighbour means the page
// sits at an end, so that end pointer moves instead.
void FileCache::Unlink(Page* page) {
  (page->newer != nullptr ? page->newer->older : newest_) = page->older;
  (page->older != nullptr ? page->older->newer : oldest_) = page->newer;
  page->newer = page->older = nullptr;
}

void FileCache::MakeNewest(Page* page) {
  page->older = newest_;
  page->newer = nullptr;
  (newest_ != nullptr ? newest_->newer : oldest_) = page;
  newest_ = page;
}

FileCache::Page* FileCache::Find(uint64_t number) {
  if (number >= table_.size() || table_[number] == nullptr) return nullptr;
  Page* page = table_[number].get();
  // A hit moves the page to the newest end, so oldest_ is always the least recently used page.
  if (page != newest_) {
    Unlink(page);
    MakeNewest(page);
  }
  return page;
}

void FileCache::Forget(uint64_t number) {
  if (number >= table_.size() || table_[number] == nullptr) return;
  Unlink(table_[number].get());
  // The forgotten page is kept as the single spare for the next Load to reuse; any earlier spare
  // is freed.
  spare_ = std::move(table_[number]);
  --kept_;
}

uint8_t FileCache::Load(const DiskFile& file, uint64_t number, Page** page) {
  if ((*page = Find(number)) != nullptr) return OKV_SUCCESS;
  if (kept_ >= kMaxPages) Forget(oldest_->number);
  std::unique_ptr<Page> fresh = spare_ != nullptr ? std::move(spare_) : std::make_unique<Page>();
  const uint64_t start = number * kPageSize;
  // The read is clipped at fileSize_: if the file ends 100 bytes into this page, wanted is 100.
  // start must lie below fileSize_, which Read ensures.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(kPageSize, fileSize_ - start));
  // On a read error the fresh page is discarded and nothing is recorded, though an evicted page
  // stays forgotten.
  if (const uint8_t rc = file.ReadSomeAt(start, fresh->bytes, wanted, &fresh->length)) return rc;
  fresh->number = number;
  if (number >= table_.size()) table_.resize(number + 1);
  MakeNewest(fresh.get());
  *page = fresh.get();
  table_[number] = std::move(fresh);
  ++kept_;
  return OKV_SUCCESS;
}

uint8_t FileCache::Read(const DiskFile& file, uint64_t offset, void* buffer, size_t count, size_t* got) {
  *got = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // Stops at the believed end of the file, or when a page came back shorter than expected.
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

// Patches only pages already cached, so they match the file without a reread; uncached pages are
// not created.
void FileCache::Wrote(uint64_t offset, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  const uint64_t end = offset + bytes.size();
  // A write that leaves a gap behind the old end makes the bytes between
  // zeros the page of the old end does not hold.
  if (offset > fileSize_ && fileSize_ % kPageSize != 0) Forget(fileSize_ / kPageSize);
  // Only page numbers the table already covers are visited.
  for (uint64_t number = offset / kPageSize; number * kPageSize < end && number < table_.size(); ++number) {
    if (table_[number] == nullptr) continue;
    Page& page = *table_[number];
    const uint64_t start = number * kPageSize;
    const size_t from = static_cast<size_t>(std::max(offset, start) - start);
    const size_t to = static_cast<size_t>(std::min(end, start + kPageSize) - start);
    // A write starting past the bytes a page holds would leave unknown bytes inside it, so the
    // page is forgotten; starting exactly at its length simply extends it.
    if (from > page.length) {
      Forget(number);
      continue;
    }
    std::memcpy(page.bytes + from, bytes.data() + (start + from - offset), to - from);
    page.length = std::max(page.length, to);
  }
  fileSize_ = std::max(fileSize_, end);
}

// Growing the file treats the old last page as Wrote does. Shrinking forgets pages that start at
// or past the new end and trims the one that straddles it: a length of 2.5 pages trims page 2 to
// half a page and forgets page 3 on.
void FileCache::SetLength(uint64_t length) {
  if (length > fileSize_ && fileSize_ % kPageSize != 0) Forget(fileSize_ / kPageSize);
  for (uint64_t number = length / kPageSize; number < table_.size(); ++number) {
    if (table_[number] == nullptr) continue;
    const uint64_t start = number * kPageSize;
    if (start >= length) {
      Forget(number);
    } else {
      table_[number]->length = std::min<uint64_t>(table_[number]->length, length - start);
    }
  }
  fileSize_ = length;
}

}  // namespace okv
