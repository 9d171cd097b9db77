// File access layer over POSIX descriptors; see file_access.h.
#include "okv/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "okv/change_watch.h"
#include "okv/okv.h"

namespace okv {

namespace {

// The two slots are shared by every DiskFile through slotsInUse; Open and Adopt take one, while
// Close and Release give one back.
constexpr int kSlotCount = 2;
int slotsInUse = 0;

// failAt 0 disables injection; mutations counts every WriteAt, SetLength, Flush and SyncFolderOf
// call, failed ones included.
int failAt = 0;
int mutations = 0;
bool stopBeforeApply = false;
DiskObserver* observer = nullptr;

// Only changes that succeeded are reported, and only while an observer is set.
void Report(DiskChange kind, std::string_view name, uint64_t offset = 0, std::span<const uint8_t> bytes = {}) {
  if (observer != nullptr) observer->Seen(DiskEvent{kind, name, offset, bytes});
}

// Counts one mutating primitive and tells whether it must fail by injection.
bool InjectedFailure() {
  ++mutations;
  // Only the call whose count equals failAt fails; later calls succeed again, so FailMutationAt(3)
  // fails the third mutation and lets the fourth through.
  return failAt != 0 && mutations == failAt;
}

}  // namespace

namespace faults {
void ObserveDisk(DiskObserver* seen) { observer = seen; }
void FailMutationAt(int k) {
  failAt = k;
  // Resetting the count makes k count from this call on.
  mutations = 0;
}
int MutationCount() { return mutations; }
void StopBeforeApply(bool on) { stopBeforeApply = on; }
bool StopBeforeApplyRequested() { return stopBeforeApply; }
}  // namespace faults

DiskFile::~DiskFile() { Close(); }

uint8_t DiskFile::Open(const std::string& name, uint32_t flags) {
  // Fails without any system call when this file is already open or both slots are taken.
  if (isOpen() || slotsInUse >= kSlotCount) return OKV_OPEN_ERROR;
  int mode = (flags & kOpenReadWrite) ? O_RDWR : O_RDONLY;
  if (flags & kOpenCreate) {
    mode |= O_CREAT;
    if (flags & kOpenExclusive) mode |= O_EXCL;
  }
  // Only an observer needs to know whether the open brings a new file into being.
  const bool created = (flags & kOpenCreate) && observer != nullptr && ((flags & kOpenExclusive) || !PathExists(name));
  int fd;
  // Retries an open interrupted by a signal; O_CLOEXEC keeps the descriptor out of programs
  // started by exec.
  do {
    fd = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // Only a missing file without kOpenCreate gives the not-found code; ENOENT with kOpenCreate and
  // every other error give the open error.
  if (fd < 0) return (errno == ENOENT && !(flags & kOpenCreate)) ? OKV_FILE_NOT_FOUND : OKV_OPEN_ERROR;
  fd_ = fd;
  name_ = name;
  ++slotsInUse;
  if (created) Report(DiskChange::kCreate, name_);
  return OKV_SUCCESS;
}

uint8_t DiskFile::Adopt(int fd, const std::string& name) {
  // Takes a slot without touching the descriptor; on refusal the descriptor stays with the caller.
  if (isOpen() || slotsInUse >= kSlotCount) return OKV_OPEN_ERROR;
  fd_ = fd;
  name_ = name;
  ++slotsInUse;
  return OKV_SUCCESS;
}

int DiskFile::Release() {
  // Pending changes are published while the descriptor is still held, and the result is ignored.
  // The descriptor is handed back open, and a slot is freed only if one was held.
  PublishChanges(nullptr);
  const int fd = fd_;
  if (fd >= 0) --slotsInUse;
  fd_ = -1;
  return fd;
}

bool DiskFile::PublishChanges(FileIdentity* now) {
  // Nothing changed and no identity asked for means no fstat at all.
  if (!changed_ && now == nullptr) return true;
  struct stat status {};
  // On failure changed_ stays set, so a later Close or PublishChanges retries the publication.
  if (!isOpen() || fstat(fd_, &status) != 0) return false;
  const FileIdentity identity = FileIdentity::Of(status);
  if (changed_) NoteFileChanged(identity);
  changed_ = false;
  if (now != nullptr) *now = identity;
  return true;
}

uint8_t DiskFile::Close() {
  if (!isOpen()) return OKV_CLOSE_ERROR;
  // Publishing needs fstat on the open descriptor, so it must come before close.
  PublishChanges(nullptr);
  const int rc = ::close(fd_);
  fd_ = -1;
  --slotsInUse;
  // The descriptor is given up even when close fails; EINTR counts as success and close is not
  // retried.
  return (rc == 0 || errno == EINTR) ? OKV_SUCCESS : OKV_CLOSE_ERROR;
}

uint8_t DiskFile::Size(uint64_t* size) const {
  struct stat st {};
  if (!isOpen() || fstat(fd_, &st) != 0) return OKV_SEEK_ERROR;
  *size = static_cast<uint64_t>(st.st_size);
  return OKV_SUCCESS;
}

uint8_t DiskFile::ReadSomeAt(uint64_t offset, void* buffer, size_t count, size_t* got) const {
  *got = 0;
  if (!isOpen()) return OKV_READ_ERROR;
  auto* out = static_cast<uint8_t*>(buffer);
  // Loops until count bytes arrive or pread reports end of file; a short file yields success with
  // *got below count.
  while (*got < count) {
    const ssize_t n = ::pread(fd_, out + *got, count - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return OKV_READ_ERROR;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return OKV_SUCCESS;
}

uint8_t DiskFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  size_t got = 0;
  if (const uint8_t rc = ReadSomeAt(offset, buffer, count, &got)) return rc;
  if (got == count) return OKV_SUCCESS;
  // Tells a read that found no byte at all (end of file) apart from one cut short.
  return got == 0 ? OKV_END_OF_FILE : OKV_READ_ERROR;
}

uint8_t DiskFile::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  // Injection is checked before any byte is written, so an injected failure leaves the file and
  // changed_ untouched.
  if (!isOpen() || InjectedFailure()) return OKV_WRITE_ERROR;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // changed_ is set before writing, so even a partly written range is published later.
  changed_ = true;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as an error, so the loop cannot spin forever.
    if (n <= 0) return OKV_WRITE_ERROR;
    done += static_cast<size_t>(n);
  }
  // The span points into the caller's buffer and is only good during Seen.
  Report(DiskChange::kWrite, name_, offset, std::span<const uint8_t>(in, count));
  return OKV_SUCCESS;
}

uint8_t DiskFile::SetLength(uint64_t length) {
  if (!isOpen() || InjectedFailure()) return OKV_WRITE_ERROR;
  changed_ = true;
  // changed_ is already set when ftruncate fails, so the attempt is still published.
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return OKV_WRITE_ERROR;
  Report(DiskChange::kSetLength, name_, length);
  return OKV_SUCCESS;
}

uint8_t DiskFile::Flush() {
  if (!isOpen() || InjectedFailure()) return OKV_WRITE_ERROR;
  if (::fsync(fd_) != 0) return OKV_WRITE_ERROR;
  Report(DiskChange::kFlush, name_);
  return OKV_SUCCESS;
}

bool PathExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

bool IsFolder(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint8_t RemoveFile(const std::string& name) {
  struct stat status {};
  // The identity is taken before unlink because the name no longer resolves afterwards; lstat
  // describes the entry itself rather than a link target.
  const bool known = ::lstat(name.c_str(), &status) == 0;
  if (::unlink(name.c_str()) != 0) return OKV_UNLINK_ERROR;
  if (known) NoteFileChanged(FileIdentity::Of(status));
  Report(DiskChange::kRemove, name);
  return OKV_SUCCESS;
}

uint8_t SyncFolderOf(const std::string& name) {
  // Counts as a mutation, so it can be failed by injection like a flush.
  if (InjectedFailure()) return OKV_WRITE_ERROR;
  const auto slash = name.rfind('/');
  // "a/b.okv" gives "a", "/b.okv" gives "/", and a bare "b.okv" gives ".".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return OKV_WRITE_ERROR;
  const int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return OKV_WRITE_ERROR;
  Report(DiskChange::kFlushFolder, folder);
  return OKV_SUCCESS;
}

}  // namespace okv
