#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace trk::platform {
namespace {

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("trk-platform-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv("TRK_LOCK_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TRK_LOCK_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PlatformTest, NamedMutexIsReentrantAndExcludesOtherProcesses) {
  NamedMutex& mutex = NamedMutex::ForName("ReentrantTest");
  EXPECT_EQ(&mutex, &NamedMutex::ForName("ReentrantTest"));
  mutex.Lock();
  mutex.Lock();  // the owner takes it again without waiting
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ReentrantTest.lock"));
  EXPECT_EQ(InChild([] { return NamedMutex::ForName("ReentrantTest").TryLock() ? 1 : 0; }), 0);
  mutex.Unlock();
  // Still held once: other processes stay out.
  EXPECT_EQ(InChild([] { return NamedMutex::ForName("ReentrantTest").TryLock() ? 1 : 0; }), 0);
  mutex.Unlock();
  EXPECT_EQ(InChild([] { return NamedMutex::ForName("ReentrantTest").TryLock() ? 1 : 0; }), 1);
}

TEST_F(PlatformTest, NamedMutexIsReleasedWhenItsHolderDies) {
  // The child takes the mutex and exits without releasing it.
  EXPECT_EQ(InChild([] {
              NamedMutex::ForName("DeathTest").Lock();
              return 0;
            }),
            0);
  NamedMutex& mutex = NamedMutex::ForName("DeathTest");
  ASSERT_TRUE(mutex.TryLock());
  mutex.Unlock();
}

TEST_F(PlatformTest, NamedMutexKilledHolderIsCountedAndItsCountersStay) {
  // A child takes the mutex, bumps a shared counter and is killed while it
  // holds the mutex: the next taker goes on and learns of the death.
  NamedMutex& mutex = NamedMutex::ForName("KilledTest");
  std::atomic<uint64_t>* counters = mutex.sharedCounters();
  ASSERT_NE(counters, nullptr);
  const uint64_t deathsBefore = mutex.holderDeaths();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    NamedMutex& own = NamedMutex::ForName("KilledTest");
    own.Lock();
    own.sharedCounters()[7].fetch_add(5);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_FALSE(mutex.TryLock()) << "the child holds it";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  mutex.Lock();
  EXPECT_EQ(mutex.holderDeaths(), deathsBefore + 1);
  EXPECT_EQ(counters[7].load(), 5u);
  mutex.Unlock();
  close(ready[0]);
  close(ready[1]);
  // A later holder that releases normally is no death.
  EXPECT_EQ(InChild([] {
              NamedMutex::ForName("KilledTest").Lock();
              NamedMutex::ForName("KilledTest").Unlock();
              return 0;
            }),
            0);
  EXPECT_EQ(mutex.holderDeaths(), deathsBefore + 1);
}

TEST_F(PlatformTest, NamedMutexMakesAnOldEmptyLockFileUsable) {
  // Lock files of earlier versions are empty: the first user makes the mutex in
  // them.
  { std::ofstream(dir_ / "OldFile.lock"); }
  NamedMutex& mutex = NamedMutex::ForName("OldFile");
  mutex.Lock();
  ASSERT_NE(mutex.sharedCounters(), nullptr);
  EXPECT_EQ(InChild([] { return NamedMutex::ForName("OldFile").TryLock() ? 1 : 0; }), 0);
  mutex.Unlock();
  EXPECT_EQ(InChild([] { return NamedMutex::ForName("OldFile").TryLock() ? 1 : 0; }), 1);
}

TEST_F(PlatformTest, NamedMutexRefusesWhatIsPlantedAtItsLockFileName) {
  // Another user of a shared lock folder plants an entry at a lock file's name
  // before the first lock: a link to a file of ours, a link to a name that does
  // not exist yet, a FIFO. None is followed, created through, locked or waited on.
  const std::filesystem::path victim = dir_ / "victim";
  { std::ofstream(victim) << "kept"; }
  std::filesystem::create_symlink(victim, dir_ / "PlantedLink.lock");
  std::filesystem::create_symlink(dir_ / "made-through-link", dir_ / "PlantedDangling.lock");
  ASSERT_EQ(mkfifo((dir_ / "PlantedFifo.lock").c_str(), 0666), 0);
  for (const char* name : {"PlantedLink", "PlantedDangling", "PlantedFifo"}) {
    NamedMutex& mutex = NamedMutex::ForName(name);
    mutex.Lock();
    const int fd = open(victim.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << name << ": the link's target is not locked";
    close(fd);
    mutex.Unlock();
    EXPECT_TRUE(mutex.TryLock()) << name << ": the mutex still orders this process";
    mutex.Unlock();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "made-through-link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "PlantedLink.lock"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "PlantedFifo.lock"));
}

TEST_F(PlatformTest, ProgramFolderFollowsTrkFolder) {
  setenv("TRK_FOLDER", "/some/data", 1);
  EXPECT_EQ(ProgramFolder(), "/some/data/");
  setenv("TRK_FOLDER", "/some/data/", 1);
  EXPECT_EQ(ProgramFolder(), "/some/data/");
  unsetenv("TRK_FOLDER");
  const std::string own = ProgramFolder();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(own + "platform_tests"));
}

TEST_F(PlatformTest, TickCountAdvances) {
  const uint32_t before = TickCountMs();
  usleep(20000);
  const uint32_t elapsed = TickCountMs() - before;
  EXPECT_GE(elapsed, 15u);
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
}  // namespace trk::platform
