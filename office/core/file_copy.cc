/*
 * Implements the whole-file copy: CopyFileWhole reads the source in 4096-byte blocks into the
 * destination's name plus ".part", flushes and closes that file, renames it over the destination,
 * then flushes the destination's folder through FolderOf and SyncFolder. Descriptor closes
 * whatever descriptor is still open when a function returns, and WriteAll pushes each block out in
 * full. Each failure comes back as a CopyResult naming the stage and the errno of the failing
 * call.
 */
#include "office/core/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace trk::office {
namespace {

// Owns one descriptor, -1 meaning none; copying is deleted so a descriptor is closed only once.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a late write error
  // of some file systems shows only here).
  bool Close() {
    // fd_ becomes -1 before the close, so the destructor never closes it a second time, even when
    // this close fails.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked: with 4096 bytes and a write of 1000, the loop advances
// 1000 and asks again for 3096. An interrupted call (EINTR) is repeated.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would loop forever; ENOSPC gives the caller an errno to report.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

CopyResult Failed(CopyResult::Stage stage, int error) {
  CopyResult result;
  result.stage = stage;
  result.error = error;
  return result;
}

}  // namespace

// Empty when no errno was recorded, e.g. a Done result or a Changing result a caller set without
// one.
std::string CopyResult::ErrorText() const { return error ? std::strerror(error) : std::string(); }

CopyResult CopyFileWhole(const std::string& source, const std::string& destination) {
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return Failed(CopyResult::Stage::OpenSource, errno);

  // The temporary lies in the destination's own folder, so the rename below stays on one file
  // system: "/data/X.DAT" is written as "/data/X.DAT.part".
  const std::string temporary = destination + ".part";
  // O_TRUNC drops whatever an earlier, interrupted copy left under the temporary name.
  Descriptor out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out.valid()) return Failed(CopyResult::Stage::CreateDestination, errno);

  // The error is passed in before close and unlink run, so their own errno cannot replace the
  // failure being reported.
  auto abandon = [&](int error) {
    out.Close();
    ::unlink(temporary.c_str());
    return Failed(CopyResult::Stage::Write, error);
  };
  std::array<char, 4096> block;
  for (;;) {
    const ssize_t got = ::read(in.get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    if (got == 0) break;
    if (!WriteAll(out.get(), block.data(), static_cast<size_t>(got))) return abandon(errno);
  }
  // The data reaches the disk before the destination name is pointed at it.
  if (::fsync(out.get()) != 0) return abandon(errno);
  if (!out.Close()) {
    // errno is saved first because unlink may overwrite it.
    const int error = errno;
    ::unlink(temporary.c_str());
    return Failed(CopyResult::Stage::Write, error);
  }
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Failed(CopyResult::Stage::Write, error);
  }
  // By now the rename has happened, so a failure here reports Write while the destination already
  // holds the new copy.
  if (!SyncFolder(FolderOf(destination))) return Failed(CopyResult::Stage::Write, errno);
  return {};
}

bool FileExists(const std::string& path) {
  struct stat info {};
  // Only regular files count; a folder of that name gives false.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderOf(const std::string& path) {
  // "/a/b.dat" gives "/a/", "b.dat" gives "".
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  // "/a/b.dat" gives "b.dat"; a path without '/' is returned whole.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SyncFolder(const std::string& folder) {
  // An empty folder means the current one, matching FolderOf's "" for a bare name.
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return false;
  // Some file systems (the FAT of many USB sticks among them) do not flush
  // folders on their own request; the entries then reach the disk with the data.
  return ::fsync(dir.get()) == 0 || errno == EINVAL;
}

}  // namespace trk::office
