// How an engine call learns whether a data file changed since this process
// last looked at it, so that what a handle kept of the file may be used again.
//
// Every change the engine makes to a file bumps the file's change generation,
// a counter in the engine lock's shared memory (files are spread over the
// counters by device and inode; two files sharing a counter only cost each
// other a needless reread). A holder of the lock that died may have changed a
// file without bumping: holderDeaths() tells. Changes made by other means (a
// copy over the file, a raw write, a truncation) are seen in what stat tells of
// the path: device, inode, size and change and modification times.
//
// Without shared memory (the lock file could not be used) nothing is watched
// and nothing may be kept between calls.
//
// REQUIRES: the engine's global lock is held.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "platform/platform.h"

namespace okv {

// The machine-wide reentrant lock "PWOKV" every engine call holds.
trk::platform::NamedMutex& EngineLock();

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  timespec changed{};
  timespec modified{};

  static FileIdentity Of(const struct stat& status);
  bool operator==(const FileIdentity& other) const;
};

bool ChangesAreWatched();
uint64_t ChangeGeneration(const FileIdentity& file);
void NoteFileChanged(const FileIdentity& file);
uint64_t HolderDeaths();

// How far stat of a file on this descriptor's file system can be trusted to
// show a later change. kEveryChange: the change time is stamped finely enough
// that any change after a stat moves it (Linux 6.13 and later on ext4, XFS,
// Btrfs and tmpfs). kSettledChanges: on those file systems under older
// kernels a change within the same clock tick may keep the time, so only a
// change time at least a tick old shows everything after it. kNothing:
// other file systems (coarse or remote times): nothing is kept.
enum class StatTrust { kEveryChange, kSettledChanges, kNothing };
StatTrust StatTrustOf(int fd);
bool ChangeTimeIsSettled(const FileIdentity& file);

}  // namespace okv
