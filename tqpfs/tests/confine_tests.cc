// Path confinement of the serving node: the lexical rules, and links that
// lead out of the served folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tqpfs/confine.h"

namespace trk::tqpfs {
namespace {

namespace fs = std::filesystem;

// Joining follows the table below. The current folder is prefixed to the path. Backslashes count
// as slashes. Empty and "." segments vanish. Any ".." segment is refused, even where it would stay
// inside, as in "a/../b". A drive prefix is refused. A lone leading separator names the top (""),
// while "/etc/passwd" is refused.
TEST(NormalizeRequestPathTest, JoinsRelativePathsAndRefusesTheRest) {
  struct Case {
    const char* current;
    const char* path;
    std::optional<std::string> expected;
  };
  // Trace for {"sub", "./a//b/"}: the segments ".", "a", "", "b" and "" reduce to "a/b", which is
  // joined to "sub" as "sub/a/b". In "a..b" the dots are inside a name, so it is kept.
  const Case cases[] = {
      {"", "DATA.DAT", "DATA.DAT"},
      {"sub", "a/b", "sub/a/b"},
      {"sub", "./a//b/", "sub/a/b"},
      {"", "DIR\\FILE.DAT", "DIR/FILE.DAT"},
      {"sub", "", "sub"},
      {"", ".", ""},
      {"", "a..b", "a..b"},
      {"", "..", std::nullopt},
      {"sub", "a/../b", std::nullopt},
      {"", "a\\..\\..\\etc", std::nullopt},
      {"sub", "/", ""},
      {"sub", "\\", ""},
      {"", "/etc/passwd", std::nullopt},
      {"", "\\WINDOWS", std::nullopt},
      {"", "C:DATA", std::nullopt},
      {"", "c:\\DATA", std::nullopt},
  };
  for (const Case& c : cases) {
    // The message carries both inputs, so a failing row can be told apart from the others.
    EXPECT_EQ(NormalizeRequestPath(c.current, c.path), c.expected) << c.current << " + " << c.path;
  }
}

// Each test runs once per ResolveMethod (see the instantiation at the end), so both resolution
// methods face the same tree of links.
class ServedFolderTest : public ::testing::TestWithParam<ResolveMethod> {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing X's in place, so the pattern must be a writable array rather
    // than a literal.
    char pattern[] = "/tmp/tqpfs-confine-XXXXXX";
    base_ = ::mkdtemp(pattern);
    fs::create_directories(base_ / "root/sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "outside/secret") << "x";
    std::ofstream(base_ / "root/sub/inner") << "y";
    // Links out of root: an absolute folder link, a relative link from sub that climbs two levels,
    // a file link, a link to a missing target and a /proc link. The only link that stays inside is
    // sub-link.
    fs::create_directory_symlink(base_ / "outside", base_ / "root/out");
    fs::create_directory_symlink("../../outside", base_ / "root/sub/relative-out");
    fs::create_symlink(base_ / "outside/secret", base_ / "root/secret-link");
    fs::create_symlink(base_ / "outside/nothing-yet", base_ / "root/dangling");
    fs::create_directory_symlink("sub", base_ / "root/sub-link");
    fs::create_symlink("/proc/self/root/etc/passwd", base_ / "root/magic");
    folder_ = ServedFolder::Open((base_ / "root").string(), GetParam());
    ASSERT_TRUE(folder_);
  }
  void TearDown() override { fs::remove_all(base_); }

  // True only when OpenBeneath hands back a valid descriptor.
  bool Opens(const std::string& relative, int flags = O_RDONLY) { return folder_->OpenBeneath(relative, flags).valid(); }

  fs::path base_;
  std::optional<ServedFolder> folder_;
};

TEST_P(ServedFolderTest, OpensInsideAndNeverThroughALinkOut) {
  EXPECT_TRUE(Opens("sub/inner"));
  EXPECT_TRUE(Opens("", O_RDONLY | O_DIRECTORY)) << "the served folder itself";
  EXPECT_TRUE(Opens("sub", O_PATH | O_DIRECTORY));
  // Each outward link is tried both with O_PATH, which does not open the target's content, and
  // with a plain read.
  for (const char* path : {"out", "out/secret", "secret-link", "dangling", "sub/relative-out/secret", "magic"}) {
    EXPECT_FALSE(Opens(path, O_PATH)) << path;
    EXPECT_FALSE(Opens(path)) << path;
  }
  // Creating through a dangling link or through a link to a folder must not make the file outside;
  // the two exists checks below prove nothing was left there.
  EXPECT_FALSE(folder_->OpenBeneath("dangling", O_WRONLY | O_CREAT, 0600).valid());
  EXPECT_FALSE(folder_->OpenBeneath("out/new-file", O_WRONLY | O_CREAT, 0600).valid());
  EXPECT_FALSE(fs::exists(base_ / "outside/nothing-yet"));
  EXPECT_FALSE(fs::exists(base_ / "outside/new-file"));
  // A link that stays inside is followed by the kernel's resolution; the walk follows none.
  EXPECT_EQ(Opens("sub-link/inner"), GetParam() == ResolveMethod::kKernel);
}

// OpenParent splits a path into a descriptor of its folder and the last name, which need not exist
// yet.
TEST_P(ServedFolderTest, ParentFolderAndLastComponent) {
  const std::optional<ParentFolder> parent = folder_->OpenParent("sub/new-file");
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->name, "new-file");
  struct stat status {};
  // "inner" is found relative to the returned descriptor, so that descriptor is sub and not the
  // root.
  EXPECT_EQ(::fstatat(parent->folder.get(), "inner", &status, 0), 0) << "the descriptor is of sub";
  EXPECT_EQ(folder_->OpenParent("top-level")->name, "top-level");
  // The empty path is the served folder itself, which has no parent inside.
  EXPECT_FALSE(folder_->OpenParent("")) << "the served folder has no parent inside";
  EXPECT_FALSE(folder_->OpenParent("out/x"));
  EXPECT_FALSE(folder_->OpenParent("missing-folder/new-file"));
  EXPECT_FALSE(ServedFolder::Open((base_ / "root/sub/inner").string())) << "a file cannot be served";
}

// The name generator gives each instance a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Methods, ServedFolderTest, ::testing::Values(ResolveMethod::kKernel, ResolveMethod::kWalk),
                         [](const ::testing::TestParamInfo<ResolveMethod>& info) {
                           return info.param == ResolveMethod::kKernel ? "Kernel" : "Walk";
                         });

}  // namespace
}  // namespace trk::tqpfs
