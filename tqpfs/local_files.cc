// File operations on this machine in the C run-time's terms; see local_files.h.
#include "tqpfs/local_files.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

namespace trk::tqpfs {

namespace {

// The C run-time's values, as they travel.
constexpr int kAccessMask = 0x0003;
// Each constant here is a bit of the run-time's flags as received; SystemOpenFlags and
// CreationMode map them one by one to the system's flags. The access mode is the value under
// kAccessMask: 0 is read-only, kWriteOnly or kReadWrite, and 3 is no mode at all. kText has no
// system counterpart and only marks the handle.
constexpr int kWriteOnly = 0x0001;
constexpr int kReadWrite = 0x0002;
constexpr int kAppend = 0x0008;
constexpr int kCreate = 0x0100;
constexpr int kTruncate = 0x0200;
constexpr int kExclusive = 0x0400;
constexpr int kText = 0x4000;
constexpr int kPermissionWrite = 0x0080;

// Attribute bits as AttributesOf builds them; SetAttributesOf acts only on kAttrReadOnly.
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

// Lowest handle Add gives out, so no key in the table is ever below it.
constexpr int kFirstHandle = 3;  // after the standard streams, as the run-time counts

// Text after the last '/', or the whole path when it has none. A path ending in '/' gives an empty
// name, which AttributesOf never marks hidden. The view points into `path`, so it is valid only
// while `path` is.
std::string_view LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

// std::tm counts years from 1900 and months from 0, so both are shifted back. There is no range
// check, since the tm always comes from gmtime_r or localtime_r.
DateFields FieldsOf(const std::tm& time) {
  DateFields date;
  date.year = static_cast<uint16_t>(time.tm_year + 1900);
  date.month = static_cast<uint8_t>(time.tm_mon + 1);
  date.day = static_cast<uint8_t>(time.tm_mday);
  date.hour = static_cast<uint8_t>(time.tm_hour);
  date.minute = static_cast<uint8_t>(time.tm_min);
  date.second = static_cast<uint8_t>(time.tm_sec);
  return date;
}

// Inverse of FieldsOf, read as UTC by timegm. Callers run IsValidDate first, so the fields are in
// range.
time_t UtcSeconds(const DateFields& date) {
  std::tm time{};
  time.tm_year = date.year - 1900;
  time.tm_mon = date.month - 1;
  time.tm_mday = date.day;
  time.tm_hour = date.hour;
  time.tm_min = date.minute;
  time.tm_sec = date.second;
  return timegm(&time);
}

// Values above UINT32_MAX become UINT32_MAX rather than wrapping: 2^32 + 5 gives 4294967295, not
// 5.
uint32_t ClampToU32(unsigned long long value) {
  return static_cast<uint32_t>(std::min<unsigned long long>(value, UINT32_MAX));
}

// Opens an existing file for writing, as the dates are read and set.
int OpenForDate(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC); }

}  // namespace

// flags & kAccessMask selects one system access mode, and value 3 has none, so the result is
// nullopt and Open fails before touching the file. The remaining bits are or'ed in independently,
// and kText and unknown bits are ignored. Example: kReadWrite | kCreate | kTruncate (0x0302) gives
// O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC.
std::optional<int> SystemOpenFlags(int flags) {
  int system = O_CLOEXEC;
  switch (flags & kAccessMask) {
    case 0:
      system |= O_RDONLY;
      break;
    case kWriteOnly:
      system |= O_WRONLY;
      break;
    case kReadWrite:
      system |= O_RDWR;
      break;
    default:
      return std::nullopt;
  }
  if (flags & kAppend) system |= O_APPEND;
  if (flags & kCreate) system |= O_CREAT;
  if (flags & kTruncate) system |= O_TRUNC;
  if (flags & kExclusive) system |= O_EXCL;
  return system;
}

// Only the kPermissionWrite bit matters. open uses the mode only when O_CREAT makes a new file,
// and the process umask still reduces it.
mode_t CreationMode(int permission) { return (permission & kPermissionWrite) ? 0666 : 0444; }

// Closes every descriptor still held, so handles the caller never Closed do not leak. Failures of
// close are ignored here.
FileTable::~FileTable() {
  for (const auto& [handle, file] : files_) ::close(file.fd);
}

// The pointer is into the map's node and stays valid until that handle is erased.
FileTable::OpenFile* FileTable::Find(int handle) {
  const auto found = files_.find(handle);
  return found == files_.end() ? nullptr : &found->second;
}

// The map iterates in ascending order and every key is at least kFirstHandle, so the loop stops at
// the first gap. With 3, 4 and 6 open it returns 5; with 3, 4 and 5 open it returns 6. Callers
// test full() first, because Add itself never refuses.
int FileTable::Add(int fd, bool text) {
  int handle = kFirstHandle;
  for (const auto& [used, file] : files_) {
    if (used != handle) break;
    ++handle;
  }
  files_[handle] = OpenFile{fd, text};
  return handle;
}

// full() is tested before open, so the table never opens a descriptor it cannot keep. Opening a
// directory read-only can succeed, so fstat is needed afterwards to reject and close it.
int FileTable::Open(const std::string& path, int flags, int permission) {
  const std::optional<int> system = SystemOpenFlags(flags);
  if (!system || full()) return -1;
  const int fd = ::open(path.c_str(), *system, CreationMode(permission));
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return Add(fd, (flags & kText) != 0);
}

// Each test short-circuits. On any failure `fd` is closed here, so the caller gives up the
// descriptor in every case. Clearing O_NONBLOCK makes later reads and writes block, as they do for
// a file from Open.
int FileTable::AdoptRegular(int fd, int flags) {
  struct stat status {};
  const int statusFlags = ::fcntl(fd, F_GETFL);
  if (full() || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || statusFlags < 0 ||
      ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return Add(fd, (flags & kText) != 0);
}

// Same as creat: write-only, create and truncate, and never text mode.
int FileTable::Create(const std::string& path, int permission) {
  return Open(path, kWriteOnly | kCreate | kTruncate, permission);
}

// The entry is erased even when close reports an error, because on Linux the descriptor is
// released either way. The handle is then free for Add.
int FileTable::Close(int handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  const int result = ::close(file->fd) == 0 ? 0 : -1;
  files_.erase(handle);
  return result;
}

int FileTable::Read(int handle, uint8_t* buffer, size_t count) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  // Capping at INT_MAX keeps the byte count representable in the int result.
  count = std::min<size_t>(count, INT_MAX);
  const ssize_t got = ::read(file->fd, buffer, count);
  if (got < 0) return -1;
  if (!file->text) return static_cast<int>(got);
  // Text mode: drop the CR of every CR LF, looking one byte ahead after a final CR.
  size_t kept = 0;
  // Compacts in place: `kept` never passes `i`, so no write lands on an unread byte. Example:
  // "a\r\nb" (4 bytes) becomes "a\nb" and 3 is returned. A CR not followed by LF stays.
  for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
    if (buffer[i] == '\r') {
      if (i + 1 < static_cast<size_t>(got)) {
        if (buffer[i + 1] == '\n') continue;
      } else {
        // A CR at the buffer's end needs the file's next byte. If that byte is LF, the LF is
        // stored in place of the CR and consumed. Otherwise the byte is pushed back with lseek -1,
        // so the next Read sees it. At end of file, where read returns 0, the CR is kept.
        uint8_t next = 0;
        if (::read(file->fd, &next, 1) == 1) {
          if (next == '\n') {
            buffer[kept++] = '\n';
            continue;
          }
          ::lseek(file->fd, -1, SEEK_CUR);
        }
      }
    }
    buffer[kept++] = buffer[i];
  }
  return static_cast<int>(kept);
}

int FileTable::Write(int handle, std::span<const uint8_t> data) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  // Uses the same INT_MAX cap as Read. A short write returns the bytes written, not -1.
  const ssize_t written = ::write(file->fd, data.data(), std::min<size_t>(data.size(), INT_MAX));
  return written < 0 ? -1 : static_cast<int>(written);
}

int32_t FileTable::Seek(int handle, int32_t offset, int origin) {
  OpenFile* file = Find(handle);
  // Origins 0, 1 and 2 index this array as SEEK_SET, SEEK_CUR and SEEK_END. Any other origin fails
  // before any seek.
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (file == nullptr || origin < 0 || origin > 2) return -1;
  // The position is saved first so that a move beyond INT32_MAX can be undone. The result is
  // 32-bit, so a seek that cannot be reported leaves the file where it was and returns -1, for
  // example SEEK_END with offset 0 on a file over 2 GiB.
  const off_t current = ::lseek(file->fd, 0, SEEK_CUR);
  const off_t position = ::lseek(file->fd, offset, kWhence[origin]);
  if (position < 0) return -1;
  if (position > INT32_MAX) {
    ::lseek(file->fd, current, SEEK_SET);
    return -1;
  }
  return static_cast<int32_t>(position);
}

// Origin 1 is SEEK_CUR, so offset 0 reports the position without moving. The same INT32_MAX limit
// applies.
int32_t FileTable::Tell(int handle) { return Seek(handle, 0, 1); }

// Compares the current position with fstat's size, so a position seeked past the end also gives 1.
// An empty file at position 0 gives 1.
int FileTable::AtEnd(int handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  struct stat status {};
  const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::fstat(file->fd, &status) != 0) return -1;
  return position >= status.st_size ? 1 : 0;
}

// fsync flushes the file's data and metadata to storage. An unknown handle gives -1.
int FileTable::Commit(int handle) {
  OpenFile* file = Find(handle);
  return file != nullptr && ::fsync(file->fd) == 0 ? 0 : -1;
}

// ftruncate shortens the file, or extends it with zeros when the position is past the end.
int FileTable::SetEnd(int handle) {
  OpenFile* file = Find(handle);
  if (file == nullptr) return -1;
  const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  return position >= 0 && ::ftruncate(file->fd, position) == 0 ? 0 : -1;
}

// Each bit is tested on its own: a directory without owner write permission gets 0x11. Types other
// than directory and regular file get neither 0x10 nor 0x20. Example: ".profile" is hidden, but
// "." (size 1) and ".." are not.
uint32_t AttributesOf(const struct stat& status, std::string_view name) {
  uint32_t attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= kAttrDirectory;
  if (S_ISREG(status.st_mode)) attributes |= kAttrArchive;
  if ((status.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= kAttrHidden;
  return attributes;
}

// AT_FDCWD makes the *At forms resolve relative paths against the current working directory, so
// both forms share one implementation.
int RemoveFile(const std::string& path) { return RemoveFileAt(AT_FDCWD, path); }

int RenamePath(const std::string& from, const std::string& to) { return RenameAt(AT_FDCWD, from, AT_FDCWD, to); }

int MakeDirectory(const std::string& path) { return MakeDirectoryAt(AT_FDCWD, path); }

int RemoveDirectory(const std::string& path) { return RemoveDirectoryAt(AT_FDCWD, path); }

// stat follows a final symbolic link, so the attributes are the target's. Only hidden comes from
// the path's own last component.
int GetAttributes(const std::string& path, uint32_t* attributes) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  *attributes = AttributesOf(status, LastComponent(path));
  return 0;
}

int SetAttributes(const std::string& path, uint32_t attributes) {
  // O_PATH needs neither read nor write access, so this also reaches entries the process cannot
  // read. The descriptor is closed here whatever SetAttributesOf returns.
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return -1;
  const int result = SetAttributesOf(fd, attributes);
  ::close(fd);
  return result;
}

// A -1 from OpenForDate passes straight through; GetFileDateOf rejects it.
int GetFileDate(const std::string& path, DateFields* date) { return GetFileDateOf(OpenForDate(path), date); }

// The date is checked before opening, so an invalid date never opens the file. SetFileDateOf
// checks again for its own direct callers.
int SetFileDate(const std::string& path, const DateFields& date) {
  if (!IsValidDate(date)) return -1;
  return SetFileDateOf(OpenForDate(path), date);
}

// Flag 0 makes unlinkat refuse directories; RemoveDirectoryAt passes AT_REMOVEDIR for those.
int RemoveFileAt(int folder, const std::string& name) { return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : -1; }

int RenameAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : -1;
}

// The 0777 mode is reduced by the process umask.
int MakeDirectoryAt(int folder, const std::string& name) {
  return ::mkdirat(folder, name.c_str(), 0777) == 0 ? 0 : -1;
}

int RemoveDirectoryAt(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -1;
}

// A descriptor carries no name, so `name` supplies the hidden bit.
int GetAttributesOf(int fd, std::string_view name, uint32_t* attributes) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return -1;
  *attributes = AttributesOf(status, name);
  return 0;
}

int SetAttributesOf(int fd, uint32_t attributes) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return -1;
  // Only the permission bits, including setuid, setgid and sticky, are kept, so `wanted` can go to
  // chmod as it is. Read-only clears all three write bits; not read-only adds only the owner's.
  // Example: 0644 with read-only gives 0444, and 0444 without it gives 0644. 0644 without
  // read-only is unchanged, so 0 is returned with no chmod.
  const mode_t permissions = status.st_mode & 07777;
  const mode_t wanted =
      (attributes & kAttrReadOnly) ? (permissions & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH}) : (permissions | S_IWUSR);
  if (wanted == permissions) return 0;
  // fchmod refuses a descriptor opened with O_PATH; its /proc name reaches the same entry.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(self.c_str(), wanted) == 0 ? 0 : -1;
}

// The descriptor is closed whether or not fstat succeeded, and a failed close also fails the call.
// The reported time is the modification time as UTC fields.
int GetFileDateOf(int fd, DateFields* date) {
  if (fd < 0) return -1;
  struct stat status {};
  const bool read = ::fstat(fd, &status) == 0;
  const bool closed = ::close(fd) == 0;
  std::tm time{};
  if (!read || !closed || gmtime_r(&status.st_mtime, &time) == nullptr) return -1;
  *date = FieldsOf(time);
  return 0;
}

int SetFileDateOf(int fd, const DateFields& date) {
  if (fd < 0) return -1;
  // The descriptor is closed on this path too, so callers never close it themselves after the
  // call.
  if (!IsValidDate(date)) {
    ::close(fd);
    return -1;
  }
  // The first timespec is the access time, left as it is by UTIME_OMIT. The second sets the
  // modification time to whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {UtcSeconds(date), 0}};
  const bool set = ::futimens(fd, times) == 0;
  const bool closed = ::close(fd) == 0;
  return set && closed ? 0 : -1;
}

// The clock is read as local time, whereas file dates are UTC.
int GetClock(DateFields* date) {
  const time_t now = std::time(nullptr);
  std::tm time{};
  if (localtime_r(&now, &time) == nullptr) return -1;
  *date = FieldsOf(time);
  return 0;
}

// The fields are taken as UTC through timegm. Setting CLOCK_REALTIME needs the privilege to change
// the clock; without it the call gives -1.
int SetClock(const DateFields& date) {
  if (!IsValidDate(date)) return -1;
  const timespec when{UtcSeconds(date), 0};
  return ::clock_settime(CLOCK_REALTIME, &when) == 0 ? 0 : -1;
}

// The month is checked before it indexes kDaysInMonth, so the index stays within 0..11. February
// gets 29 days when the year is divisible by 4 but not by 100, or by 400. Second 60 is rejected.
bool IsValidDate(const DateFields& date) {
  static constexpr uint8_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.year < 1601 || date.month < 1 || date.month > 12 || date.day < 1) return false;
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int days = kDaysInMonth[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day <= days && date.hour < 24 && date.minute < 60 && date.second < 60;
}

// Drive 0, the current drive, is always the only drive.
bool IsOurDrive(uint8_t drive) { return drive == 0 || drive == kOnlyDrive; }

// Space is reported in fixed 512-byte sectors, with a cluster being the file system's fragment in
// sectors; f_frsize 0 falls back to f_bsize. Example: a 4096-byte fragment gives 8 sectors per
// cluster, so f_blocks maps one to one onto clusters. A fragment under 512 rounds to 0 and is
// raised to 1. Free clusters come from f_bavail, the blocks available to unprivileged users. Both
// counts clamp at UINT32_MAX.
int QueryDrive(uint8_t drive, const std::string& root, DriveSpace* space) {
  constexpr uint32_t kBytesPerSector = 512;
  struct statvfs info {};
  if (!IsOurDrive(drive) || ::statvfs(root.c_str(), &info) != 0) return -1;
  const unsigned long long fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
  const uint32_t sectorsPerCluster = std::max<uint32_t>(1, ClampToU32(fragment / kBytesPerSector));
  const unsigned long long clusterBytes = static_cast<unsigned long long>(kBytesPerSector) * sectorsPerCluster;
  space->bytesPerSector = kBytesPerSector;
  space->sectorsPerCluster = sectorsPerCluster;
  space->totalClusters = ClampToU32(info.f_blocks * fragment / clusterBytes);
  space->freeClusters = ClampToU32(info.f_bavail * fragment / clusterBytes);
  return 0;
}

}  // namespace trk::tqpfs
