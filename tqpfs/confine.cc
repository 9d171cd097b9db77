// Path confinement of the serving node; see confine.h.
#include "tqpfs/confine.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace trk::tqpfs {

namespace {

// openat2 fails with EAGAIN when a rename ran during a RESOLVE_BENEATH walk;
// a request tries again a few times, then fails.
constexpr int kKernelAttempts = 16;

// Matches a letter followed by a colon, as in "C:data" or "c:", so a drive-relative path is
// refused even without a separator.
bool NamesDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// O_CLOEXEC is always added. The mode is passed only with O_CREAT or O_TMPFILE, because openat2
// refuses a nonzero mode otherwise. The raw system call returns -1 and sets errno on failure.
long OpenAt2(int folder, const char* path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags) | O_CLOEXEC;
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return ::syscall(SYS_openat2, folder, path, &how, sizeof how);
}

// Probes with an O_PATH open of the folder itself. Any error other than ENOSYS or EPERM, such as
// EACCES, still shows that openat2 exists.
bool KernelHasOpenAt2(int folder) {
  const long fd = OpenAt2(folder, ".", O_PATH, 0);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    return true;
  }
  // Missing, or refused by a system-call filter that predates it.
  return errno != ENOSYS && errno != EPERM;
}

}  // namespace

// For example, current "a/b" and path "c\.\d/" give the components "c", ".", "d" and "" and the
// result "a/b/c/d". The condition start <= size also visits the last component, and a trailing
// separator's empty component is dropped.
std::optional<std::string> NormalizeRequestPath(std::string_view current, std::string_view path) {
  // Separators alone name the served folder's top, so that a caller can return to it.
  if (!path.empty() && std::all_of(path.begin(), path.end(), IsSeparator)) return std::string();
  if ((!path.empty() && IsSeparator(path[0])) || NamesDrive(path)) return std::nullopt;
  std::string joined(current);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    // ".." is refused outright, even where it would stay inside the served folder.
    if (component == "..") return std::nullopt;
    if (!component.empty() && component != ".") {
      if (!joined.empty()) joined += '/';
      joined += component;
    }
    start = end + 1;
  }
  return joined;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The self-move guard keeps the descriptor from being closed and then taken over.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::optional<ServedFolder> ServedFolder::Open(const std::string& folder, ResolveMethod method) {
  // realpath resolves links in the served folder's own path once. Later opens go through the
  // descriptor, and the text is kept only in root_.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  UniqueFd rootFd(::open(real.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.valid()) return std::nullopt;
  if (method == ResolveMethod::kKernel && !KernelHasOpenAt2(rootFd.get())) method = ResolveMethod::kWalk;
  return ServedFolder(std::move(rootFd), real.get(), method);
}

UniqueFd ServedFolder::OpenBeneath(const std::string& relative, int flags, mode_t mode) const {
  return method_ == ResolveMethod::kKernel ? OpenByKernel(relative, flags, mode) : OpenByWalk(relative, flags, mode);
}

UniqueFd ServedFolder::OpenByKernel(const std::string& relative, int flags, mode_t mode) const {
  const char* path = relative.empty() ? "." : relative.c_str();
  // EAGAIN (a rename during the walk) and EINTR are retried, up to 16 attempts. Any other error,
  // or running out of attempts, gives an invalid descriptor.
  for (int attempt = 0; attempt < kKernelAttempts; ++attempt) {
    const long fd = OpenAt2(rootFd_.get(), path, flags, mode);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno != EAGAIN && errno != EINTR) break;
  }
  return UniqueFd();
}

UniqueFd ServedFolder::OpenByWalk(const std::string& relative, int flags, mode_t mode) const {
  if (relative.empty()) return UniqueFd(::openat(rootFd_.get(), ".", flags | O_CLOEXEC, mode));
  UniqueFd folder;
  int at = rootFd_.get();
  size_t start = 0;
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
    const std::string component = relative.substr(start, slash - start);
    // openat runs before the assignment, so the previous folder, which at still names, stays open
    // while it is used and is closed only when it is replaced.
    folder = UniqueFd(::openat(at, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return UniqueFd();
    at = folder.get();
    start = slash + 1;
  }
  UniqueFd last(::openat(at, relative.c_str() + start, flags | O_NOFOLLOW | O_CLOEXEC, mode));
  // With O_PATH, O_NOFOLLOW opens a link itself; a link is still not followed.
  struct stat status {};
  // With O_PATH, O_NOFOLLOW returns the link itself instead of failing, so fstat refuses a link; a
  // failing fstat is refused too.
  if (last.valid() && (flags & O_PATH) && (::fstat(last.get(), &status) != 0 || S_ISLNK(status.st_mode))) {
    return UniqueFd();
  }
  return last;
}

// "a/b/c" gives parent "a/b" and name "c". "c" gives the served folder and name "c", because npos
// + 1 wraps to 0.
std::optional<ParentFolder> ServedFolder::OpenParent(const std::string& relative) const {
  if (relative.empty()) return std::nullopt;
  const size_t slash = relative.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
  ParentFolder found{OpenBeneath(parent, O_PATH | O_DIRECTORY), relative.substr(slash + 1)};
  if (!found.folder.valid()) return std::nullopt;
  return found;
}

}  // namespace trk::tqpfs
