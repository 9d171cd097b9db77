// The small Linux layer that stands where the suite once called the operating
// system directly: machine-wide named mutexes, the program's own folder and the
// millisecond tick count.
//
// A named mutex is a process-shared robust mutex that lives, with a small table
// of shared counters, in the lock file "<name>.lock" of the lock folder
// ($TRK_LOCK_DIR, else /tmp), mapped into every process that uses the name.
// Taking and releasing it costs no system call while nobody else wants it. A
// holder that dies is noticed by the next taker, which takes the mutex on and
// counts the death in holderDeaths(), so a crash never leaves the machine
// locked and users of the counters learn that a change may have been cut short.
// The lock file is made once, under flock(), by its first user (mode 0666, so
// that every user of the machine can map it). It is opened without following
// links and must be a regular file: a link, FIFO or device planted at its name
// is refused, and the mutex then orders only the threads of this process (as
// in a lock folder it cannot write); it then has no shared counters. Services
// should set TRK_LOCK_DIR to a folder only their own users can write, such as
// one under /run. Named mutexes are reentrant within a process (a thread that
// holds one may take it again; the hold is counted), wait without limit, and a
// forked child waits for its parent like any other process. Within a process
// every name maps to one shared object; a second object on the same lock file
// in one process (a copy of this layer linked into a shared library) that is
// asked for the mutex by the thread already holding it through the first goes
// on without waiting, instead of waiting for itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace trk::platform {

class NamedMutex {
 public:
  // The process-wide mutex of this name; created on first use, never destroyed.
  static NamedMutex& ForName(std::string_view name);

  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits until this thread holds the mutex machine-wide.
  void Lock();
  // Takes the mutex only when no other thread or process holds it.
  bool TryLock();
  // REQUIRES: the calling thread holds the mutex.
  void Unlock();

  const std::string& name() const { return name_; }

  // Counters shared by every process that uses this name, all 0 when the lock
  // file is first made; holders may change them while they hold the mutex.
  // Null when the mutex orders only this process.
  static constexpr size_t kSharedCounterCount = 1024;
  std::atomic<uint64_t>* sharedCounters();
  // How often a holder died holding the mutex (0 when it is not shared).
  uint64_t holderDeaths();

  struct SharedArea;

 private:
  explicit NamedMutex(std::string name);
  bool AcquireShared(bool wait);
  void MapSharedArea();
  void ForgetHoldsOfParent();

  std::string name_;
  std::recursive_mutex threads_;  // orders the threads of this process
  int holdCount_ = 0;             // nested holds of the owning thread
  bool borrowed_ = false;         // the shared mutex was this thread's through another object
  bool mapped_ = false;           // MapSharedArea ran
  SharedArea* area_ = nullptr;    // the mapped lock file, null when it cannot be used
  int generation_ = 0;            // the fork generation holdCount_ belongs to
};

// RAII hold of a named mutex.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~NamedMutexLock() { mutex_.Unlock(); }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

 private:
  NamedMutex& mutex_;
};

// Takes and at once releases the mutex of the lock file at `path`, apart from
// this process's own named mutexes (whose lock folder was fixed at their first
// use): whether nobody held it. For watching another program from outside.
bool LockFileIsFree(const std::string& path);

// The folder that holds the lock files: $TRK_LOCK_DIR or /tmp, ending in '/'.
std::string LockFolder();

// The program's own folder, ending in '/': $TRK_FOLDER when set (a trailing '/'
// added when missing), else the folder of the running executable.
std::string ProgramFolder();

// Milliseconds of CLOCK_MONOTONIC, truncated to 32 bits like a system tick count.
uint32_t TickCountMs();

// "--help" and "--version" anywhere on a program's command line, answered before
// the program does anything else: the usage or the version text on standard
// output, status 0. Any other word starting with two dashes is a wrong option:
// the usage on standard error, status 2. Nothing when there is none of them
// (one-dash words, such as Qt's own options, are left to the program).
std::optional<int> AnswerInformationOption(int argc, char** argv, std::string_view usage,
                                           std::string_view versionText);

}  // namespace trk::platform
