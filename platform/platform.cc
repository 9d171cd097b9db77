// Implementation of the Linux layer; see platform.h for the contracts.
#include "platform/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

namespace trk::platform {

namespace {

// Counts the forks this process went through, so that a named mutex notices
// cheaply, without asking the kernel for the process id, that it now lives in
// a child.
int g_forkGeneration = 0;

void NoteFork() { ++g_forkGeneration; }

int ForkGeneration() {
  static const bool registered = pthread_atfork(nullptr, nullptr, NoteFork) == 0;
  (void)registered;
  return g_forkGeneration;
}

// Opens the lock file at `path` without following a link planted at its name,
// creating it (mode 0666) when it does not exist. Anything but a regular file
// is refused: -1. An existing file is opened without O_CREAT, so that a sticky
// shared folder's rule against opening another user's file for creation does
// not refuse a lock file that user made first.
int OpenLockFile(const std::string& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  constexpr int kAttempts = 3;  // the file may come and go between the two opens
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      const mode_t oldMask = umask(0);
      fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      umask(oldMask);
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

}  // namespace

NamedMutex& NamedMutex::ForName(std::string_view name) {
  static std::mutex registryGuard;
  // Deliberately never destroyed: engine calls may run from static destructors.
  static auto* registry = new std::map<std::string, std::unique_ptr<NamedMutex>, std::less<>>();
  std::lock_guard<std::mutex> guard(registryGuard);
  auto it = registry->find(name);
  if (it == registry->end()) {
    it = registry->emplace(std::string(name), std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name)))).first;
  }
  return *it->second;
}

// The lock file's contents. Made under flock() by the first user; `magic` is
// stored last, so a process that sees it sees a made mutex.
struct NamedMutex::SharedArea {
  std::atomic<uint32_t> magic;
  uint32_t layout;
  pthread_mutex_t mutex;
  std::atomic<uint64_t> holderDeaths;
  std::atomic<uint64_t> counters[kSharedCounterCount];
};

namespace {

constexpr uint32_t kAreaMagic = 0x4B52544D;  // "MTRK"
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "shared counters must work across processes");

bool MakeRobustMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  // Error-checking, so that a thread asking again through a second object
  // learns that it holds the mutex instead of waiting for itself.
  const bool made = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
                    pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return made;
}

int FlockRetrying(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Maps the lock file at `path`, making its mutex when the file is new, empty
// or not yet made. Null when the file cannot be used.
NamedMutex::SharedArea* MapLockFile(const std::string& path) {
  using Area = NamedMutex::SharedArea;
  const int fd = OpenLockFile(path);
  if (fd < 0) return nullptr;
  Area* area = nullptr;
  if (FlockRetrying(fd, LOCK_EX) == 0) {
    struct stat status {};
    const bool sized = fstat(fd, &status) == 0 &&
                       (static_cast<size_t>(status.st_size) >= sizeof(Area) || ftruncate(fd, sizeof(Area)) == 0);
    void* mapped = sized ? mmap(nullptr, sizeof(Area), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (mapped != MAP_FAILED) {
      area = static_cast<Area*>(mapped);
      if (area->magic.load(std::memory_order_acquire) != kAreaMagic || area->layout != sizeof(Area)) {
        std::memset(static_cast<void*>(area), 0, sizeof(Area));
        area->layout = sizeof(Area);
        if (MakeRobustMutex(&area->mutex)) {
          area->magic.store(kAreaMagic, std::memory_order_release);
        } else {
          munmap(mapped, sizeof(Area));
          area = nullptr;
        }
      }
    }
    FlockRetrying(fd, LOCK_UN);
  }
  close(fd);  // the mapping stays
  return area;
}

}  // namespace

NamedMutex::NamedMutex(std::string name) : name_(std::move(name)) {}

void NamedMutex::MapSharedArea() {
  if (mapped_) return;
  area_ = MapLockFile(LockFolder() + name_ + ".lock");
  mapped_ = true;
}

void NamedMutex::ForgetHoldsOfParent() {
  // A forked child inherits the parent's count of holds but not the hold of
  // the shared mutex itself, which stays the parent thread's.
  const int generation = ForkGeneration();
  if (generation == generation_) return;
  generation_ = generation;
  holdCount_ = 0;
  borrowed_ = false;
}

bool NamedMutex::AcquireShared(bool wait) {
  MapSharedArea();
  borrowed_ = false;
  // Without a lock file (an unwritable lock folder, or something other than a
  // regular file at its name) the mutex still orders the threads of this
  // process; other processes cannot be excluded.
  if (area_ == nullptr) return true;
  const int rc = wait ? pthread_mutex_lock(&area_->mutex) : pthread_mutex_trylock(&area_->mutex);
  switch (rc) {
    case 0:
      return true;
    case EOWNERDEAD:
      // The holder died inside its work: take the mutex on and tell users.
      area_->holderDeaths.fetch_add(1, std::memory_order_relaxed);
      pthread_mutex_consistent(&area_->mutex);
      return true;
    case EBUSY:
      return false;
    case EDEADLK:
      // This thread holds it already, through another object on the same file.
      borrowed_ = true;
      return true;
    default:
      // Unusable (never made consistent): fall back to ordering this process.
      borrowed_ = true;
      return wait;
  }
}

void NamedMutex::Lock() {
  threads_.lock();
  ForgetHoldsOfParent();
  if (holdCount_ == 0) AcquireShared(/*wait=*/true);
  ++holdCount_;
}

bool NamedMutex::TryLock() {
  if (!threads_.try_lock()) return false;
  ForgetHoldsOfParent();
  if (holdCount_ == 0 && !AcquireShared(/*wait=*/false)) {
    threads_.unlock();
    return false;
  }
  ++holdCount_;
  return true;
}

void NamedMutex::Unlock() {
  if (--holdCount_ == 0 && area_ != nullptr && !borrowed_) pthread_mutex_unlock(&area_->mutex);
  threads_.unlock();
}

std::atomic<uint64_t>* NamedMutex::sharedCounters() {
  MapSharedArea();
  return area_ == nullptr ? nullptr : area_->counters;
}

uint64_t NamedMutex::holderDeaths() {
  MapSharedArea();
  return area_ == nullptr ? 0 : area_->holderDeaths.load(std::memory_order_relaxed);
}

bool LockFileIsFree(const std::string& path) {
  NamedMutex::SharedArea* area = MapLockFile(path);
  if (area == nullptr) return false;
  int rc = pthread_mutex_trylock(&area->mutex);
  if (rc == EOWNERDEAD) {
    area->holderDeaths.fetch_add(1, std::memory_order_relaxed);
    pthread_mutex_consistent(&area->mutex);
    rc = 0;
  }
  if (rc == 0) pthread_mutex_unlock(&area->mutex);
  munmap(area, sizeof(NamedMutex::SharedArea));
  return rc == 0;
}

std::string LockFolder() {
  const char* folder = std::getenv("TRK_LOCK_DIR");
  return WithTrailingSlash(folder && *folder ? folder : "/tmp");
}

std::string ProgramFolder() {
  if (const char* folder = std::getenv("TRK_FOLDER"); folder && *folder) return WithTrailingSlash(folder);
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string exe(path, static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

uint32_t TickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

std::optional<int> AnswerInformationOption(int argc, char** argv, std::string_view usage,
                                           std::string_view versionText) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return 0;
    }
    if (argument == "--version") {
      std::fwrite(versionText.data(), 1, versionText.size(), stdout);
      return 0;
    }
    if (argument.starts_with("--")) {
      std::fwrite(usage.data(), 1, usage.size(), stderr);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace trk::platform
