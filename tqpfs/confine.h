// Path confinement of the serving node: every path a request names is taken
// relative to the caller's current folder inside the served folder, and is
// resolved by the kernel beneath a descriptor of the served folder, never by
// checking a name and then using it. A local writer that swaps a folder for a
// link while a request runs therefore cannot lead the request outside.
//
// The lexical rules come first (NormalizeRequestPath): absolute paths, drive
// names ("C:...") and any ".." component are refused; a path of separators
// alone ("/") names the served folder itself, the top a caller returns to; a
// backslash separates components like '/', as the registers write paths.
//
// Resolution then works from the served folder's descriptor:
//  - kKernel: openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS. Links are
//    followed while they stay beneath the served folder; a link that leads out
//    (or is absolute) fails the open.
//  - kWalk, where the kernel has no openat2: one openat(O_NOFOLLOW) per
//    component. No link is followed at all.
// Operations on names (remove, rename, make folder ...) work on the descriptor
// of the resolved parent folder and the last component.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace trk::tqpfs {

// The lexical part: `path` joined to `current` (a relative folder without
// leading or trailing '/'), with "." and empty components dropped. Nothing
// when the path is absolute (other than separators alone), names a drive, or
// has a ".." component. An empty result names the served folder itself.
std::optional<std::string> NormalizeRequestPath(std::string_view current, std::string_view path);

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

enum class ResolveMethod { kKernel, kWalk };

// The folder that holds a path's last component, and that component.
struct ParentFolder {
  UniqueFd folder;
  std::string name;  // never empty, never "." or "..", no '/'
};

class ServedFolder {
 public:
  // Nothing when `folder` is not an existing folder. kKernel turns into kWalk
  // when the kernel has no openat2.
  static std::optional<ServedFolder> Open(const std::string& folder, ResolveMethod method = ResolveMethod::kKernel);

  // Opens `relative` (a NormalizeRequestPath result; empty: the served folder)
  // beneath the served folder with the open(2) `flags` (O_CLOEXEC is added)
  // and `mode` for a file it creates. Invalid when it cannot, or would leave.
  UniqueFd OpenBeneath(const std::string& relative, int flags, mode_t mode = 0) const;
  // The parent folder of `relative`, opened beneath the served folder (O_PATH),
  // and its last component. Nothing for the served folder itself.
  std::optional<ParentFolder> OpenParent(const std::string& relative) const;

  // The served folder's real path when it was opened: for display and the
  // drive's space only, never to reach a file.
  const std::string& root() const { return root_; }
  ResolveMethod method() const { return method_; }

 private:
  ServedFolder(UniqueFd rootFd, std::string root, ResolveMethod method)
      : rootFd_(std::move(rootFd)), root_(std::move(root)), method_(method) {}

  UniqueFd OpenByKernel(const std::string& relative, int flags, mode_t mode) const;
  UniqueFd OpenByWalk(const std::string& relative, int flags, mode_t mode) const;

  UniqueFd rootFd_;
  std::string root_;
  ResolveMethod method_;
};

}  // namespace trk::tqpfs
