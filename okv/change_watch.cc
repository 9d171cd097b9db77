// Change generations and file identities; see change_watch.h.
#include "okv/change_watch.h"

#include <sys/statfs.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>

namespace okv {

namespace {

// These are the f_type values that statfs reports for these file systems. They are matched in
// IsFineStampingFileSystem.
constexpr long kExt4Magic = 0xEF53;
constexpr long kXfsMagic = 0x58465342;
constexpr long kBtrfsMagic = 0x9123683E;
constexpr long kTmpfsMagic = 0x01021994;

// Null when the lock has no shared memory; each function below then treats the file as unwatched.
std::atomic<uint64_t>* Counters() { return EngineLock().sharedCounters(); }

size_t SlotOf(const FileIdentity& file) {
  // Mixes inode and device into one slot index. Different files may land on the same slot.
  uint64_t h = file.inode * 0x9E3779B97F4A7C15ull ^ (file.device + 0x632BE59BD9B4E019ull);
  h ^= h >> 29;
  // The modulo keeps the index inside the shared counter array.
  return static_cast<size_t>(h % trk::platform::NamedMutex::kSharedCounterCount);
}

bool KernelStampsFinely() {
  // Worked out once per process, on the first call.
  static const bool fine = [] {
    utsname name{};
    int major = 0, minor = 0;
    // Reads major and minor from a release string such as "6.12.3". If uname fails or parsing
    // fails, the result is false, so the file is treated like one on an older kernel.
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
    // For example, "6.13.0" gives true and "6.12.3" gives false.
    return major > 6 || (major == 6 && minor >= 13);
  }();
  return fine;
}

bool IsFineStampingFileSystem(long type) {
  return type == kExt4Magic || type == kXfsMagic || type == kBtrfsMagic || type == kTmpfsMagic;
}

// Strict: equal times do not count as before.
bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

trk::platform::NamedMutex& EngineLock() {
  static trk::platform::NamedMutex& lock = trk::platform::NamedMutex::ForName("PWOKV");
  return lock;
}

FileIdentity FileIdentity::Of(const struct stat& status) {
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = static_cast<uint64_t>(status.st_size);
  identity.changed = status.st_ctim;
  identity.modified = status.st_mtim;
  return identity;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  // Every field must match. A file replaced at the same path differs in inode or device, and a
  // file rewritten in place differs in size or times.
  return device == other.device && inode == other.inode && size == other.size &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool ChangesAreWatched() { return Counters() != nullptr; }

uint64_t ChangeGeneration(const FileIdentity& file) {
  std::atomic<uint64_t>* counters = Counters();
  // Reads 0 when nothing is watched.
  return counters == nullptr ? 0 : counters[SlotOf(file)].load(std::memory_order_relaxed);
}

void NoteFileChanged(const FileIdentity& file) {
  // Does nothing when nothing is watched.
  if (std::atomic<uint64_t>* counters = Counters()) counters[SlotOf(file)].fetch_add(1, std::memory_order_relaxed);
}

uint64_t HolderDeaths() { return EngineLock().holderDeaths(); }

StatTrust StatTrustOf(int fd) {
  struct statfs fileSystem {};
  // A failing fstatfs also yields kNothing.
  if (fstatfs(fd, &fileSystem) != 0 || !IsFineStampingFileSystem(static_cast<long>(fileSystem.f_type))) {
    return StatTrust::kNothing;
  }
  return KernelStampsFinely() ? StatTrust::kEveryChange : StatTrust::kSettledChanges;
}

bool ChangeTimeIsSettled(const FileIdentity& file) {
  timespec now{}, tick{};
  // If either clock query fails, the change is not treated as settled.
  if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) {
    return false;
  }
  // The change must lie at least one whole tick before the current one.
  timespec settled = now;
  // Subtracts one tick with a borrow. For example, now 10 s 100 ns with a 4 ms tick gives −3999900
  // ns, which becomes 9 s 996000100 ns.
  settled.tv_nsec -= tick.tv_nsec;
  settled.tv_sec -= tick.tv_sec;
  if (settled.tv_nsec < 0) {
    settled.tv_nsec += 1000000000L;
    --settled.tv_sec;
  }
  // The change time must lie strictly before now minus one tick.
  return Before(file.changed, settled);
}

}  // namespace okv
